#pragma once
// The exit shader's program variants as the program cache knows them.
#include <string_view>

#include "exitview/exit_variant.h"
#include "gl/program_cache.h"

namespace miravel {

// The variant's program as the program cache knows it: the picture variants
// sample the picture (unit 0) and, with glow, the frame's table (unit 1),
// blending off; the table variant draws into a table of floats.
ProgramRequest exit_program_request(std::string_view source, ExitVariant v, int priority);

}  // namespace miravel

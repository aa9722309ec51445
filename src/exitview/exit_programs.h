#pragma once
// The exit shader's program variants: as the program cache builds them, and
// built on the spot on the UI thread (tests and benchmarks).
#include <string_view>

#include "exitview/exit_variant.h"
#include "gl/program_cache.h"
#include "gl/variant_programs.h"

namespace miravel {

// The variant's program as the program cache knows it: the picture variants
// sample the picture (unit 0) and, with glow, the frame's table (unit 1),
// blending off; the table variant draws into a table of floats.
ProgramRequest exit_program_request(std::string_view source, ExitVariant v, int priority);

using ExitPrograms = VariantPrograms<ExitVariant, exit_variant_text>;

}  // namespace miravel

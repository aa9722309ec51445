#pragma once
// The tunnel's program variants as the program cache knows them. No GL include.
#include <string_view>

#include "gl/gl_program.h"
#include "gl/program_cache.h"
#include "tunnel/tunnel_variant.h"

namespace miravel {

// The variant's program as the program cache knows it; `cover` tells how it
// is drawn (blended over the cosmic background, or opaque), part of the key.
ProgramRequest tunnel_program_request(std::string_view source, TunnelVariant v, bool cover, int priority);

}  // namespace miravel

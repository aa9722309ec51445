#pragma once
// The cosmic background's fragment shader text.
#include <string_view>

#include "embedded/cosmos.frag.h"

namespace miravel {

inline constexpr std::string_view COSMOS_FRAG = EMBED_cosmos_frag;

}  // namespace miravel

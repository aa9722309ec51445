#pragma once
// Common characters flying through the tunnel (扶乩飛字): the settings and
// the live characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/records.h"

namespace miravel {

// The embedded list of common characters the pool is built from.
extern const std::string_view COMMON_CHARS;

// The distinct characters of U+4E00..U+9FFF in `text`, in order of first
// appearance; lines whose first visible character is "#" are skipped.
std::vector<std::string> build_char_pool(std::string_view text);

// FlyingChars::spawn with the pool built from `pool_text` when it is empty.
void spawn_flying_char(FlyingChars& fc, bool initial, std::string_view pool_text);

// The number of characters update() keeps: round(count) within 3..120.
int flying_char_target(float count);

}  // namespace miravel

/*
 * Turns an ambience bit mask into the display names of its set rows, skipping row 0.
 */
#include "settings/names.h"

namespace miravel {

std::vector<std::string_view> ambience_names(std::uint32_t mask) {
  std::vector<std::string_view> out;
  for (std::size_t k = 1; k < AMBIENCE_NAMES.size(); ++k)
    if (mask >> k & 1u) out.push_back(AMBIENCE_NAMES[k]);
  return out;
}

}  // namespace miravel

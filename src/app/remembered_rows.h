#pragma once
// The history popup's rows of remembered states, kept in the App from frame
// to frame: the panel builds them again only when the settings document has
// changed since.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace miravel {

// One remembered state as the history popup lists it.
struct RememberedStateRow {
  std::string section;   // the state's section name as stored
  std::string row_text;  // label, style, spin, time, seed and tags
};

struct RememberedRows {
  std::optional<std::uint64_t> revision;  // of the document they came from; none: never built
  std::vector<RememberedStateRow> rows;
};

}  // namespace miravel

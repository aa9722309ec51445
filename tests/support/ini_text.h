// Small helpers for tests of the settings document: build a document from
// text, and show its lines joined by "|" so a whole file fits one assertion.
#pragma once

#include <string>
#include <string_view>

#include "settings/ini_doc.h"

namespace miravel::testing_support {

inline IniDoc doc_of(std::string_view text) { return IniDoc::from_lines(IniDoc::split_lines(text)); }

inline std::string joined(const IniDoc& d) {
  std::string s;
  for (auto& l : d.lines()) s += l + "|";
  return s;
}

}  // namespace miravel::testing_support

// A media command layer that plays nothing: it records every command and
// answers open with a chosen result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mci.h"

namespace miravel::testing_support {

class RecordingMci final : public platform::MciLayer {
 public:
  std::uint32_t send(std::string_view command) override {
    sent.emplace_back(command);
    return command.substr(0, 5) == "open " ? open_result : 0;
  }

  // The commands sent since the last call, joined by "|".
  std::string take() {
    std::string s;
    for (const std::string& c : sent) s += (s.empty() ? "" : "|") + c;
    sent.clear();
    return s;
  }

  std::vector<std::string> sent;
  std::uint32_t open_result = 0;
};

}  // namespace miravel::testing_support

// The media command interface the file players speak: one text command at a
// time, as the system's multimedia layer takes them ("open ... alias A",
// "play A repeat", ...), answered with 0 for success or an error code.
#pragma once

#include <cstdint>
#include <string_view>

namespace miravel::platform {

class MciLayer {
 public:
  virtual ~MciLayer() = default;
  // Carries out one UTF-8 command; 0 means it succeeded.
  virtual std::uint32_t send(std::string_view command) = 0;
};

// The program's own layer, which plays files through the system's sound
// output. Made on first use; it lives until the process ends.
MciLayer& system_mci();

}  // namespace miravel::platform

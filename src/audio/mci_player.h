// A player of one of the user's own sound files under one device alias of the
// media command layer: it sends only what changed since the last frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mci.h"

namespace miravel {

class MciPlayer {
 public:
  explicit MciPlayer(std::string_view alias_name) : alias(alias_name) {}

  // Keeps the player on `file`, `volume` (0..1) and looping. An empty file
  // closes whatever is open. A file that failed to open is not tried again
  // until the file changes.
  void sync(platform::MciLayer& layer, std::string_view file, float volume, bool looping);
  // Plays the open file once from its start; does nothing when nothing is open.
  void play_once(platform::MciLayer& layer);

  // A file is assigned but could not be opened ("這個檔案播不出來").
  bool failed() const { return !path.empty() && opened == 0; }

  std::string path;               // the file currently assigned, empty = none
  std::string_view alias;         // device alias, a static text
  std::int32_t last_volume = -1;  // volume last sent (0..1000), -1 = none since the path changed
  std::uint8_t opened = 0;        // the file is open under the alias
  std::uint8_t playing = 0;       // the looping play was sent since the open
};

// The volume as the whole number 0..1000 the volume command carries
// (NaN and values below 0 give 0, values above 1 give 1000).
std::int32_t mci_volume(float volume);

}  // namespace miravel

// Keeps the two players of the user's own files on what the frame wants to
// hear: the music file while music in mode 檔案 is on, the effect file while
// the effect sound is 檔案, struck at the effect interval.
#pragma once

#include "audio/audio_shared.h"
#include "audio/mci_player.h"
#include "platform/mci.h"

namespace miravel {

struct FilePlayers {
  platform::MciLayer& mci;
  MciPlayer& music;
  MciPlayer& effect;
  double& next_effect_strike;  // when the effect file is struck next
};

// `wanted` is the record the frame published to the audio thread (journey
// end and breathing practice applied); `now` the frame's clock.
void drive_file_players(FilePlayers players, const AudioParams& wanted, double now);

}  // namespace miravel

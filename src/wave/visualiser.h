#pragma once
// The sound tab's live picture of the synthesized sound and the options of the
// tunnel's sound ring.
#include <array>
#include <cstdint>
#include <string_view>

#include "audio/audio_shared.h"
#include "platform/gui_types.h"
#include "settings/records.h"
#include "wave/wave_analyser.h"

namespace miravel {

namespace gui {
class Runner;
}

inline constexpr std::array<std::string_view, 3> VISUALISER_MODE_NAMES{"示波器", "X-Y", "頻譜"};

// The picture's size in points.
inline constexpr float VISUALISER_WIDTH = 380.0f;
inline constexpr float VISUALISER_HEIGHT = 150.0f;

inline constexpr std::string_view VISUALISER_IDLE_HINT = "目前沒有合成的聲音在播，音波會是靜止的一圈";

// True while anything the program synthesizes is selected: tones (music on
// and not the user's own file), an ambience sound (rows 1..10) or struck
// sounds other than the user's own file. The user's files never reach the
// analyser, so they leave the picture still.
constexpr bool synthesized_sound_selected(const AudioParams& p) {
  const bool tones = p.music_on && p.music_mode != 3;
  const bool ambience = (p.ambience & 0x7FEu) != 0;
  const bool effects = p.effects_on && p.effect_sound != 3;
  return tones || ambience || effects;
}

// Draws the section at the cursor of the current window: the mode row, the
// 380 x 150 picture, the ring options and, when nothing synthesized is
// selected, the idle hint. Edits `ring` and `mode` in place. The picture is
// drawn with premultiplied colours through the frame's runner.
void wave_visualiser(gui::Runner& runner, gui::Rgba gold, gui::Rgba grey, const AudioParams& audio,
                     RingWaveSettings& ring, const WaveAnalyser& analyser, std::uint64_t& mode);

}  // namespace miravel

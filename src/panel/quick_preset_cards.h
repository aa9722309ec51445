#pragma once
// What a quick-preset card says and when it shows selected: plain logic, so
// the rules can be checked without a window.
#include <cstddef>
#include <optional>
#include <string>

#include "panel/quick_presets.h"

namespace miravel {
class App;
}

namespace miravel::panel {

struct QuickPresetCard {
  std::string line1;  // "852＋963 Hz" or "174 Hz"
  std::string line2;  // "海浪・20 分" or "θ 6 Hz・30 分"
  std::string hover;  // "音高 …、節拍 …、波形調制「…」、環境聲「…」、全程 … 分"
};
QuickPresetCard quick_preset_card(const QuickPreset& preset);

// The current values are the preset's: music on in 雙耳節拍 or 等時音, both
// carriers exactly, the beat within 0.01 Hz, the modulation, exactly the
// ambience the preset sets, and the journey length within 0.5 s.
bool preset_matches(const QuickPreset& preset, const AudioParams& audio, float journey_length);

// One row of preset cards for the table rows first .. first + count - 1,
// each selected while it matches; the row clicked in this frame, if any.
std::optional<std::size_t> quick_preset_grid(const App& app, std::size_t first, std::size_t count);

}  // namespace miravel::panel

// Placeholder: the preset buttons draw nothing yet; applying a preset is the
// shared logic of quick_presets.h.
#include "app/app.h"
#include "panel/panel_sections.h"
#include "panel/quick_presets.h"

namespace miravel::panel {

std::optional<std::size_t> quick_preset_rows(PanelContext&) { return std::nullopt; }

void apply_quick_preset(App& app, std::size_t index) {
  miravel::apply_quick_preset(app.audio_params, app.journey, index);
}

}  // namespace miravel::panel

// Placeholder: this section draws nothing yet.
#include "panel/panel_sections.h"

namespace miravel::panel {

std::optional<std::size_t> quick_preset_rows(PanelContext&) { return std::nullopt; }
void apply_quick_preset(App&, std::size_t) {}

}  // namespace miravel::panel

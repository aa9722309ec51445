// Placeholder: this section draws nothing yet.
#include "panel/panel_sections.h"

namespace miravel::panel {

void sound_effect_section(PanelContext&) {}

}  // namespace miravel::panel

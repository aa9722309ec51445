// Placeholder: this section draws nothing yet.
#include "panel/panel_sections.h"

namespace miravel::panel {

void exit_scenery_section(PanelContext&) {}

}  // namespace miravel::panel

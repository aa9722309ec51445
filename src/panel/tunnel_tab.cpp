// Placeholder: this section draws nothing yet.
#include "panel/panel_sections.h"

namespace miravel::panel {

void tunnel_tab_rows(PanelContext&) {}

}  // namespace miravel::panel

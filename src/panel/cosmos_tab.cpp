// Placeholder: these sections draw nothing yet.
#include "panel/panel_sections.h"

namespace miravel::panel {

void cosmos_display_rows(PanelContext&) {}
void cosmos_kind_section(PanelContext&) {}

}  // namespace miravel::panel

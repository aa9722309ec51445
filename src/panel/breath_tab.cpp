// Placeholder: these sections draw nothing yet.
#include "panel/panel_sections.h"

namespace miravel::panel {

void breath_pattern_section(PanelContext&) {}
void breath_options_section(PanelContext&) {}
void breath_start_row(PanelContext&) {}

}  // namespace miravel::panel

// Placeholder: these sections draw nothing yet.
#include "panel/panel_sections.h"

namespace miravel::panel {

void ambience_section(PanelContext&) {}
void music_section(PanelContext&) {}

}  // namespace miravel::panel

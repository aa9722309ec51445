#include "platform/ui/title_bar.h"

namespace miravel::gui {

void apply_dark_title_bar(Frame& /*frame*/) {}

}  // namespace miravel::gui

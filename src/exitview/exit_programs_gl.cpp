#include "exitview/exit_programs.h"

#include <string>

namespace miravel {

ProgramRequest exit_program_request(std::string_view source, ExitVariant v, int priority) {
  using T = ProgramUse::Texture;
  ProgramRequest r;
  r.key = exit_variant_key(v);
  r.priority = priority;
  r.text = [source, v] { return exit_variant_text(source, v); };
  // The table is drawn with nothing bound, the way draw_table_and_read_back draws it.
  if (v.table) {
    r.uses = {ProgramUse{false, ProgramUse::Target::rgba32f, {}}};
    return r;
  }
  ProgramUse use{false, ProgramUse::Target::window, {}};
  use.units[0] = {T::rgba8_linear, "uTex"};
  if (v.glow) use.units[1] = {T::rgba32f_nearest, "uTable"};
  r.uses = {use};
  return r;
}

}  // namespace miravel

/*
 * Builds the program-cache request for one tunnel variant. The cover flag is part of the key, and
 * the shader text is produced only when the lambda runs.
 */
#include "tunnel/tunnel_programs.h"

namespace miravel {

ProgramRequest tunnel_program_request(std::string_view source, TunnelVariant v, bool cover, int priority) {
  ProgramRequest r;
  r.key = tunnel_variant_key(v) + (cover ? " over" : " opaque");
  r.priority = priority;
  // source is a view captured by value, so its text must outlive the request.
  r.text = [source, v] { return tunnel_variant_text(source, v); };
  r.uses = {ProgramUse{cover, ProgramUse::Target::window, {}}};
  return r;
}

}  // namespace miravel

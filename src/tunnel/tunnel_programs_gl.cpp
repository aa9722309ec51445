#include <chrono>

#include "tunnel/tunnel_programs.h"

namespace miravel {

ProgramRequest tunnel_program_request(std::string_view source, TunnelVariant v, bool cover, int priority) {
  ProgramRequest r;
  r.key = tunnel_variant_key(v) + (cover ? " over" : " opaque");
  r.priority = priority;
  r.text = [source, v] { return tunnel_variant_text(source, v); };
  r.uses = {ProgramUse{cover, false, ProgramUse::Texture::none}};
  return r;
}

const std::variant<GlProgram, std::string>& TunnelPrograms::get(TunnelVariant v) {
  if (const auto found = built_.find(v); found != built_.end()) return found->second;
  const auto start = std::chrono::steady_clock::now();
  auto built = tunnel::build_program(tunnel_variant_text(source_, v));
  last_build_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return built_.emplace(v, std::move(built)).first->second;
}

}  // namespace miravel

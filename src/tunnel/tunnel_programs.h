#pragma once
// The tunnel's program variants, each built the first time a frame needs it
// and then kept for the whole run. No GL include: the App holds this.
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "gl/gl_program.h"
#include "gl/program_cache.h"
#include "tunnel/tunnel_variant.h"

namespace miravel {

// The variant's program as the program cache knows it; `cover` tells how it
// is drawn (blended over the cosmic background, or opaque), part of the key.
ProgramRequest tunnel_program_request(std::string_view source, TunnelVariant v, bool cover, int priority);

class TunnelPrograms {
 public:
  TunnelPrograms() = default;
  explicit TunnelPrograms(std::string_view source) : source_(source) {}

  // The variant's program, built now when it is asked for the first time
  // (the window's GL context must be current); the build's error text when it
  // failed. Either answer is kept: a variant is built at most once.
  const std::variant<GlProgram, std::string>& get(TunnelVariant v);

  // Milliseconds the last build took (0 before the first).
  double last_build_ms() const { return last_build_ms_; }

 private:
  std::string_view source_;
  std::map<TunnelVariant, std::variant<GlProgram, std::string>> built_;
  double last_build_ms_ = 0.0;
};

}  // namespace miravel

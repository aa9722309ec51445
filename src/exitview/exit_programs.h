#pragma once
// The exit shader's program variants, each built the first time a frame needs
// it and then kept for the whole run. No GL include: the App holds this.
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "exitview/exit_variant.h"
#include "gl/gl_program.h"

namespace miravel {

class ExitPrograms {
 public:
  ExitPrograms() = default;
  explicit ExitPrograms(std::string_view source) : source_(source) {}

  // False for the default holder (no GL context): nothing can be built.
  bool has_source() const { return !source_.empty(); }

  // The variant's program, built now when it is asked for the first time
  // (the window's GL context must be current); the build's error text when it
  // failed. Either answer is kept: a variant is built at most once.
  const std::variant<GlProgram, std::string>& get(ExitVariant v);

  // How many variants were built (failed ones included).
  std::size_t built_count() const { return built_.size(); }

  // Milliseconds the last build took (0 before the first).
  double last_build_ms() const { return last_build_ms_; }

 private:
  std::string_view source_;
  std::map<ExitVariant, std::variant<GlProgram, std::string>> built_;
  double last_build_ms_ = 0.0;
};

}  // namespace miravel

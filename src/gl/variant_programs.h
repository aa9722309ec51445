#pragma once
// Program variants of one shader text, each built the first time it is asked
// for and then kept: the UI-thread way of getting them, for tests, benchmarks
// and runs without a builder thread. No GL include.
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "gl/gl_program.h"

namespace miravel {

// `Text` gives the variant's fragment text from the shader's source.
template <class Variant, std::string (*Text)(std::string_view, Variant)>
class VariantPrograms {
 public:
  VariantPrograms() = default;
  explicit VariantPrograms(std::string_view source) : source_(source) {}

  // The variant's program, built now when it is asked for the first time
  // (the window's GL context must be current); the build's error text when it
  // failed. Either answer is kept: a variant is built at most once.
  const std::variant<GlProgram, std::string>& get(Variant v) {
    if (const auto found = built_.find(v); found != built_.end()) return found->second;
    const auto start = std::chrono::steady_clock::now();
    auto built = tunnel::build_program(Text(source_, v));
    last_build_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return built_.emplace(v, std::move(built)).first->second;
  }

  // Milliseconds the last build took (0 before the first).
  double last_build_ms() const { return last_build_ms_; }

 private:
  std::string_view source_;
  std::map<Variant, std::variant<GlProgram, std::string>> built_;
  double last_build_ms_ = 0.0;
};

}  // namespace miravel

#include <chrono>

#include "exitview/exit_programs.h"

namespace miravel {

const std::variant<GlProgram, std::string>& ExitPrograms::get(ExitVariant v) {
  if (const auto found = built_.find(v); found != built_.end()) return found->second;
  const auto start = std::chrono::steady_clock::now();
  auto built = tunnel::build_program(exit_variant_text(source_, v));
  last_build_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return built_.emplace(v, std::move(built)).first->second;
}

}  // namespace miravel

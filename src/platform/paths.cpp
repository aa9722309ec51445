/*
 * Converts between UTF-8 text and std::filesystem::path by byte copies through char8_t, and finds
 * the running executable and its folder through the /proc/self/exe link.
 */
#include "platform/paths.h"

#include <system_error>

namespace miravel {

std::filesystem::path path_from_utf8(std::string_view utf8) {
  std::u8string u(utf8.size(), u8'\0');
  // Each byte is copied unchanged as char8_t, so the path reads it as UTF-8 whatever the locale.
  for (std::size_t i = 0; i < utf8.size(); ++i) u[i] = static_cast<char8_t>(utf8[i]);
  return std::filesystem::path(u);
}

std::string path_to_utf8(const std::filesystem::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An empty or relative link target counts as unknown.
  if (ec || p.empty() || !p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<std::filesystem::path> executable_dir() {
  auto exe = executable_path();
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  std::filesystem::path dir = exe->parent_path();
  if (dir.empty()) return std::nullopt;
  return dir;
}

}  // namespace miravel

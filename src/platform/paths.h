#pragma once
// Where the program lives, and UTF-8 <-> path conversions.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace miravel {

// Builds a path from UTF-8 text (non-ASCII folder names included).
std::filesystem::path path_from_utf8(std::string_view utf8);
// The path as UTF-8 text.
std::string path_to_utf8(const std::filesystem::path& p);

// Full path of the running executable; absent when it cannot be determined.
std::optional<std::filesystem::path> executable_path();
// Folder that holds the running executable; absent when the executable's
// path is unknown or has no parent folder.
std::optional<std::filesystem::path> executable_dir();

}  // namespace miravel

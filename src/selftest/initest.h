#pragma once
#include <filesystem>

namespace miravel {

// The settings write-and-reload check behind --initest: sets 通道.seconds
// and 通道.seed, remembers the state twice and saves. Returns the exit
// status: 0 when the file was written, else 1.
int run_initest();
// The same on the settings file at `file`.
int run_initest_file(const std::filesystem::path& file);

}  // namespace miravel

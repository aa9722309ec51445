// Folders of the process's own under the temporary folder (Mesa's shader
// cache for this run, the file chooser's scratch folder). Each is removed
// when the process ends: by exit_process (every ordinary end, a broken X
// connection, SIGTERM and SIGHUP through the window's loop) and when a
// library calls exit(). A folder is named after the process, so that one
// left by a process killed outright is removed by the next start.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace miravel::platform {

// TMPDIR when it names a folder this process may write in, else /tmp.
std::filesystem::path temporary_folder();

// Makes "<temporary folder>/<prefix>-<pid>-XXXXXX" (mode 0700) and has it
// removed at the end; first removes the folders of that prefix whose process
// no longer exists. None when no folder can be made (TMPDIR and /tmp tried).
std::optional<std::filesystem::path> make_private_folder(std::string_view prefix);

// Removes the folders of that prefix, in the temporary folder and in /tmp,
// whose process no longer exists (make_private_folder does this first).
void remove_stale_private_folders(std::string_view prefix);

// Removes a folder and everything in it, a few rounds while something may
// still be writing into it.
void remove_folder_tree(const std::filesystem::path& folder);

// Removes every private folder made so far (exit_process calls it).
void remove_private_folders();
// The same with system calls only, for a signal handler: no allocation, no lock.
void remove_private_folders_in_signal_handler();

// The folder name's process id when `name` is "<prefix>-<pid>-XXXXXX", else 0.
long private_folder_pid(std::string_view name, std::string_view prefix);

}  // namespace miravel::platform

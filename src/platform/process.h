// Ending the process: remove the process's private folders, flush the
// standard streams and leave at once, without static destructors or stop
// hooks (platform/thread_stops.h), so a thread still working (sound output,
// picture loaders) needs no waiting for.
//
// Starting other programs: never through a shell, standard streams on
// /dev/null, no descriptor of this process handed on, every child reaped,
// and the user's own environment (without what this process changed for
// itself).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace miravel {

[[noreturn]] void exit_process(int status);

// Called last before the process leaves, by each of its endings. The kernel
// tears a process's memory down on whichever of its threads ends last, and
// that is often a low-priority thread of the driver's (Mesa's shader cache
// writer runs at nice 19): on a machine with no idle core, tearing down a
// few hundred megabytes there takes seconds, and the process has not ended
// until it is done. So a helper is started that shares the process's memory
// and so keeps it, holds none of its descriptors, and ends once the process
// has: the teardown then happens on the helper, at the caller's priority,
// after the process's end. Blocks every signal on the calling thread. The
// helper's pid, or none when it could not be started (an older kernel
// without pidfds) or was started already.
std::optional<pid_t> hand_memory_teardown_over();

// What the program's own exit() does, with `library_exit` the C library's:
// - in a process forked from this one (a library's helper that did not
//   exec), only the standard streams are flushed: it has none of the
//   threads the stop hooks wait for, and the private folders are not its;
// - while another thread is ending the process, the caller waits for that
//   (the process ends around it), so static destructors never run beside
//   a thread of the program's;
// - otherwise the stop hooks run (each wait bounded, platform/thread_stops.h),
//   then `library_exit` when every thread ended or holds. A thread left
//   running, or a library_exit that does not end the process within a
//   moment, ends it at once: private folders removed, status `status`.
[[noreturn]] void end_through_exit(int status, void (*library_exit)(int));

// How long library_exit has once the stop hooks are done.
inline constexpr std::chrono::milliseconds LIBRARY_EXIT_WAIT{2000};

// Whether `sig` was ignored when this process started (as nohup leaves a
// hang-up).
bool ignored_at_start(int sig);

// Sets an environment variable for this process only: children started
// later get the value the user gave (or none) back. Before other threads run.
void set_own_environment(const char* name, const char* value);

// Starts argv with standard input and error on /dev/null, standard output on
// stdout_fd (or /dev/null when it is negative), no other descriptor inherited
// and signals at their defaults, except those ignored when this process
// started (under nohup, a hang-up stays ignored). argv[0] is looked up in PATH when
// search_path is set, else taken as a path. The child's pid, or none when it
// could not be started; the caller reaps it.
std::optional<pid_t> spawn_quiet(const std::vector<std::string>& argv, int stdout_fd, bool search_path);

// Waits for the child `pid` to end and reaps it.
void reap(pid_t pid);

// Starts argv[0], looked up in PATH, with the given arguments, and reaps it
// on a thread of its own when it ends (that thread stops when the process ends). False when it could not be started.
bool spawn_detached(const std::vector<std::string>& argv);

// Shows a folder in the desktop's file manager ("xdg-open" with the folder
// as its one argument). False when the opener could not be started; callers
// ignore that.
bool open_folder(const std::filesystem::path& folder);

}  // namespace miravel

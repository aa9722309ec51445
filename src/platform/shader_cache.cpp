#include "platform/shader_cache.h"

#include <dirent.h>
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/private_folders.h"
#include "platform/process.h"

namespace miravel::platform {

bool mesa_switch_on(const char* value) {
  if (value == nullptr) return false;
  for (const char* on : {"1", "true", "y", "yes"}) {
    if (strcasecmp(value, on) == 0) return true;
  }
  return false;
}

bool mesa_shader_cache_disabled() {
  if (const char* v = std::getenv("MESA_SHADER_CACHE_DISABLE")) return mesa_switch_on(v);
  return mesa_switch_on(std::getenv("MESA_GLSL_CACHE_DISABLE"));
}

void use_private_shader_cache_if_disabled() {
  // One left by a run killed outright goes, whether or not this run needs one.
  if (!mesa_shader_cache_disabled()) {
    remove_stale_private_folders(PRIVATE_SHADER_FOLDER_PREFIX);
    return;
  }
  const std::optional<std::filesystem::path> folder = make_private_folder(PRIVATE_SHADER_FOLDER_PREFIX);
  if (!folder) {
    std::fprintf(stderr,
                 "miravel: Mesa's shader cache is off and no private one can be made in %s or /tmp: programs built "
                 "ahead are compiled once more when the window first draws them\n",
                 temporary_folder().c_str());
    return;
  }
  // The newer name wins over the older one in Mesa, so this one switch is enough.
  set_own_environment("MESA_SHADER_CACHE_DISABLE", "false");
  set_own_environment("MESA_SHADER_CACHE_DIR", folder->c_str());
  // One file, opened as the first GL screen is made and written through that
  // handle from then on: the folder can go at the end while a builder thread
  // left behind (or Mesa's own writer, at the lowest priority) still stores
  // what it compiled, which then goes into the removed file and not to a
  // path that is gone (where Mesa would say it failed to make its folder).
  set_own_environment("MESA_DISK_CACHE_SINGLE_FILE", "true");
}

namespace {

// Whether one of the process's threads named like Mesa's cache writers
// ("…:disk$N") is running or waiting to run, or in uninterruptible I/O. An
// idle writer sleeps until the next write is queued; one asleep for another
// reason (blocked on a lock in the middle of a write) looks the same and
// counts as idle, so a wait may end before that write has.
bool shader_cache_writer_busy() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  bool busy = false;
  while (const dirent* e = ::readdir(tasks)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string task = std::string("/proc/self/task/") + e->d_name;
    std::string comm;
    if (!std::getline(std::ifstream(task + "/comm"), comm) || comm.find("disk$") == std::string::npos) continue;
    std::string stat;
    std::getline(std::ifstream(task + "/stat"), stat);
    // "tid (name) S ...": the state follows the name's closing bracket.
    const std::size_t close = stat.rfind(')');
    const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 'S';
    if (state == 'R' || state == 'D') {
      busy = true;
      break;
    }
  }
  ::closedir(tasks);
  return busy;
}

}  // namespace

bool wait_for_shader_cache_writes(const std::function<bool()>& go_on, double limit_seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_seconds);
  while (shader_cache_writer_busy()) {
    if ((go_on && !go_on()) || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace miravel::platform

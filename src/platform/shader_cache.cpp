#include "platform/shader_cache.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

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

}  // namespace miravel::platform

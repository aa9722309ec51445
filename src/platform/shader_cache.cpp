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
  if (!mesa_shader_cache_disabled()) return;
  const std::optional<std::filesystem::path> folder = make_private_folder("miravel-shaders");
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
}

}  // namespace miravel::platform

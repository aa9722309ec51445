// Mesa's on-disk shader cache, through which the code compiled for a program
// in one GL context reaches the other contexts of the process: when the user
// has switched it off, this run gets a private one.
#pragma once

#include <functional>

namespace miravel::platform {

// A boolean environment value as Mesa reads it: "1", "true", "y" and "yes",
// in any letter case, are on; anything else (or no value) is off.
bool mesa_switch_on(const char* value);

// Whether Mesa's shader cache is off for this process: MESA_SHADER_CACHE_DISABLE
// when it is set, else the older MESA_GLSL_CACHE_DISABLE.
bool mesa_shader_cache_disabled();

inline constexpr const char* PRIVATE_SHADER_FOLDER_PREFIX = "miravel-shaders";

// When the cache is off, switches it on for this process only, in a single
// file of a private folder removed at the end (programs started later get
// the user's settings back). Says so once on stderr when no such folder can
// be made. Private folders left by runs that are gone are removed in any
// case. Call before the first GL context exists and before other threads run.
void use_private_shader_cache_if_disabled();

// The driver writes the code it compiled into its shader cache on a thread of
// its own, at the lowest priority; a program handed to the window before that
// write ended is compiled again in the window's frame. Waits until no such
// writer has work (or `limit_seconds` passed, or `go_on` says to stop);
// true when the writers are idle.
bool wait_for_shader_cache_writes(const std::function<bool()>& go_on, double limit_seconds);

}  // namespace miravel::platform

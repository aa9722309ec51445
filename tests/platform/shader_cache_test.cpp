// Mesa's cache switches read as Mesa reads them.
#include "platform/shader_cache.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace miravel::platform {
namespace {

// Each value is matched whole, so a padded " 1" or "yes " is off, and so are "on", "2" and "t".
// Only the listed spellings turn the switch on, in lower, upper or capitalised case.
TEST(ShaderCacheSwitch, ReadAsMesaReadsIt) {
  struct Case {
    const char* value;
    bool on;
  };
  const Case cases[] = {
      {"1", true},   {"true", true}, {"TRUE", true}, {"True", true},   {"y", true},     {"Y", true},
      {"yes", true}, {"YES", true},  {"0", false},   {"false", false}, {"no", false},   {"n", false},
      {"", false},   {"2", false},   {"on", false},  {" 1", false},    {"yes ", false}, {"t", false},
  };
  // The value is printed in quotes so that a failing empty or space-padded case can be told apart
  // in the message.
  for (const Case& c : cases) EXPECT_EQ(mesa_switch_on(c.value), c.on) << '"' << c.value << '"';
  EXPECT_FALSE(mesa_switch_on(nullptr));
}

// The newer variable, when set, decides alone; else the older one.
TEST(ShaderCacheSwitch, TheNewerNameWins) {
  // An empty optional means the variable is unset, which differs from set to the empty string.
  struct Case {
    std::optional<std::string> shader, glsl;
    bool disabled;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {"Yes", std::nullopt, true},
      {std::nullopt, "y", true},
      {"false", "true", false},
      {"", "1", false},
      {"TRUE", "0", true},
  };
  // Unsetting on nullopt makes each case start from its own state rather than the one left by the
  // case before.
  const auto set = [](const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else unsetenv(name);
  };
  // The case with an empty newer variable shows that being set, even to nothing, is enough for it
  // to decide, and empty reads as off.
  for (const Case& c : cases) {
    set("MESA_SHADER_CACHE_DISABLE", c.shader);
    set("MESA_GLSL_CACHE_DISABLE", c.glsl);
    EXPECT_EQ(mesa_shader_cache_disabled(), c.disabled)
        << c.shader.value_or("(unset)") << " / " << c.glsl.value_or("(unset)");
  }
  // Both are cleared so that later tests see neither variable.
  unsetenv("MESA_SHADER_CACHE_DISABLE");
  unsetenv("MESA_GLSL_CACHE_DISABLE");
}

// A private cache folder left by a run that was killed goes with the next
// start, whether that start needs a private cache or not.
TEST(PrivateShaderCache, ALeftFolderGoesWithTheNextStartEvenWithTheCacheOn) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/miravel-shader-cache-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path tmp = tmpl;
  // The child exits at once and is waited for, so the folder below carries the process ID of a
  // process that has ended.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const fs::path stale = tmp / (std::string(PRIVATE_SHADER_FOLDER_PREFIX) + "-" + std::to_string(gone) + "-a1b2c3");
  fs::create_directories(stale / "mesa_shader_cache_sf");
  setenv("TMPDIR", tmp.c_str(), 1);
  // "false" keeps the cache on, so this start needs no private folder of its own.
  setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
  use_private_shader_cache_if_disabled();
  EXPECT_FALSE(fs::exists(stale));
  // Empty means the old folder went and no new one was made.
  EXPECT_TRUE(fs::is_empty(tmp));
  unsetenv("MESA_SHADER_CACHE_DISABLE");
  unsetenv("TMPDIR");
  fs::remove_all(tmp);
}

}  // namespace
}  // namespace miravel::platform

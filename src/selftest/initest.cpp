/*
 * Runs the --initest settings round trip on an IniDoc loaded from the default location or a given
 * file, returning 0 only when both remember_state calls and save succeed.
 */
#include "selftest/initest.h"

#include "settings/ini_doc.h"

namespace miravel {

namespace {
int exercise(IniDoc doc) {
  doc.set("通道", "seconds", "123");
  doc.set("通道", "seed", "42");
  bool remembered = doc.remember_state();
  remembered = doc.remember_state() && remembered;  // equal to the newest now: adds nothing
  const bool saved = doc.save();
  return saved && remembered ? 0 : 1;
}
}  // namespace

int run_initest() { return exercise(IniDoc::load()); }

int run_initest_file(const std::filesystem::path& file) { return exercise(IniDoc::load_from(file)); }

}  // namespace miravel

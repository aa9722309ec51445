#include "selftest/initest.h"

#include "settings/ini_doc.h"

namespace miravel {

namespace {
int exercise(IniDoc doc) {
  doc.set("通道", "seconds", "123");
  doc.set("通道", "seed", "42");
  doc.remember_state();
  doc.remember_state();  // equal to the newest now: adds nothing
  return doc.save() ? 0 : 1;
}
}  // namespace

int run_initest() { return exercise(IniDoc::load()); }

int run_initest_file(const std::filesystem::path& file) { return exercise(IniDoc::load_from(file)); }

}  // namespace miravel

// libFuzzer target for the settings document: arbitrary bytes go through the
// load, every section reader, set, remember and a real save into a private
// folder, and the round trips are checked, not only the absence of crashes:
// - a save writes what a load reads back as the same lines (reserved lines
//   dropped, a blank line before a first line that starts with a mark, an
//   empty document as one empty line), and the document after the save is
//   that load;
// - what set takes reads back as set, before and after the round trip, and
//   set refuses exactly the texts no line could hold or that are not UTF-8;
// - remembering unchanged settings adds nothing, also after a save and load.
// Built and run by bench/fuzz-settings.sh.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/launch_options.h"
#include "app/launch_settings.h"
#include "platform/utf8.h"
#include "settings/ini_doc.h"
#include "settings/readers.h"
#include "settings/schema.h"

using namespace miravel;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "settings fuzz: %s\n", what);
  if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
  std::abort();
}

void check(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) fail(what, detail);
}

std::string shown(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) {
    for (unsigned char c : l) {
      if (c < 0x20 || c == '|') {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        s += buf;
      } else {
        s += static_cast<char>(c);
      }
    }
    s += '|';
  }
  return s;
}

constexpr std::string_view BOM = "\xEF\xBB\xBF";

bool is_reserved(std::string_view line) { return trim_ini_start(line).starts_with(RESERVED_LINE_PREFIX); }

// The lines a load of the saved file gives, derived from the rules alone.
std::vector<std::string> lines_after_round_trip(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (!is_reserved(l)) out.push_back(l);
  // The load would strip a mark that stood first in the file.
  if (!out.empty() && out.front().starts_with(BOM)) out.insert(out.begin(), std::string());
  if (out.empty()) out.emplace_back();
  return out;
}

// The document a load of these bytes gives (without touching a file).
IniDoc doc_of_bytes(std::string_view bytes) {
  return IniDoc::from_lines(utf8::valid(bytes) ? IniDoc::split_lines(bytes) : std::vector<std::string>{});
}

std::uint64_t fixed_channel() { return 7; }

// Every reader over one scope; their records are plain values, so reading is
// the test (sanitizers watch the conversions and the tables).
void read_everything(const IniScope& scope) {
  volatile float sink = 0.0f;
  const AudioParams audio = read_audio_settings(scope);
  const BreathSettings breath = read_breath_settings(scope);
  const CosmosSettings cosmos = read_cosmos_settings(scope);
  const ScenerySettings scenery = read_scenery_settings(scope);
  const FlyingChars fly = read_flying_chars_settings(scope);
  const RingWaveSettings ring = read_ring_wave_settings(scope);
  const WarpSettings warp = read_warp_settings(scope);
  const ChannelKeys keys = read_channel_keys(scope, LaunchOptions{}, fixed_channel);
  (void)audio, (void)breath, (void)cosmos, (void)scenery, (void)fly, (void)ring;
  sink = warp.speed + keys.seconds + keys.flow;
  check(keys.seconds >= 5.0f && keys.seconds <= 86400.0f, "journey length outside 5 … 86400");
  check(keys.style <= 6, "style above 6");
  (void)sink;
}

const fs::path& scratch_folder() {
  static const fs::path dir = [] {
    const char* base = fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/miravel-fuzz-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) fail("no scratch folder");
    return fs::path(tmpl);
  }();
  return dir;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool has_header(const IniDoc& d, std::string_view name) {
  for (const auto& l : d.lines())
    if (auto h = header_name(l); h && *h == name) return true;
  return false;
}

// The head lines can hold a state's prefixed key (通道.seconds=…); a state
// lacking that key then reads it from there (the head fallback), so it never
// equals settings that lack the value. That hand-edited case is left out of
// the "remember adds nothing" check.
bool head_shadows_a_state_key(const IniDoc& d) {
  for (const auto& row : SETTINGS_SCHEMA)
    for (auto key : row.keys) {
      std::string prefixed = std::string(row.section) + "." + std::string(key);
      if (d.find_key("", prefixed)) return true;
    }
  return false;
}

// Remembering twice: the second call must add nothing.
void check_remember_is_idempotent(IniDoc& d, const char* first, const char* second) {
  const bool clean = !has_header(d, first) && !has_header(d, second) && !head_shadows_a_state_key(d);
  check(d.remember_state_named(first), "remember refused values read from the document");
  const auto after_first = d.lines();
  check(d.remember_state_named(second), "second remember refused");
  if (clean) check(d.lines() == after_first, "remembering unchanged settings added a state", shown(d.lines()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // A few texts for set and remove, then the file's bytes.
  const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
  std::string section = in.ConsumeRandomLengthString(40);
  std::string key = in.ConsumeRandomLengthString(40);
  const std::string value = in.ConsumeRandomLengthString(80);
  const std::string removed = in.ConsumeRandomLengthString(40);
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  if (pick & 1) {  // a schema key, so the readers see the value
    const auto& row = SETTINGS_SCHEMA[(pick >> 1) % SETTINGS_SCHEMA.size()];
    section = std::string(row.section);
    key = std::string(row.keys[(pick >> 4) % row.keys.size()]);
  }

  // Load through a real file and compare with the rules applied in memory.
  const fs::path file = scratch_folder() / "設定.ini";
  for (const auto& e : fs::directory_iterator(scratch_folder())) fs::remove(e.path());
  {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }
  IniDoc doc = IniDoc::load_from(file);
  const IniDoc mem = doc_of_bytes(bytes);
  check(doc.lines() == mem.lines(), "file load differs from the rules", shown(doc.lines()));
  check(doc.keep_unread_copy == !utf8::valid(bytes), "unread copy flag wrong");
  for (const auto& l : doc.lines()) check(l.find('\n') == std::string::npos, "LF inside a line");

  read_everything(IniScope{&doc, std::nullopt});
  const auto states = doc.state_sections();
  if (!states.empty()) {
    read_everything(IniScope{&doc, states.front()});
    read_everything(IniScope{&doc, states.back()});
  }

  // The pure text round trip of what was loaded.
  {
    const std::string text = doc.serialized();
    check(utf8::valid(text), "saved text is not UTF-8");
    check(!text.starts_with(BOM), "saved text starts with a byte-order mark");
    check(text.ends_with("\r\n"), "saved text does not end with CR LF");
    const auto want = lines_after_round_trip(doc.lines());
    const auto got = IniDoc::split_lines(text);
    check(got == want, "load of the saved text lost or changed lines", shown(want) + "\n  " + shown(got));
    const IniDoc again = IniDoc::from_lines(got);
    check(schema_values(IniScope{&again, std::nullopt}) == schema_values(IniScope{&doc, std::nullopt}),
          "values changed across a round trip");
  }

  // set takes exactly what a line can hold, and it reads back.
  const bool refused = section.find('\n') != std::string::npos || key.find('\n') != std::string::npos ||
                       value.find('\n') != std::string::npos || value.ends_with('\r') || !utf8::valid(section) ||
                       !utf8::valid(key) || !utf8::valid(value);
  const auto before_set = doc.lines();
  const std::uint64_t revision_before_set = doc.revision();
  const bool taken = doc.set(section, key, value);
  check(taken == !refused, "set took or refused the wrong text");
  if (!taken) {
    check(doc.lines() == before_set, "a refused set changed the document");
    check(doc.revision() == revision_before_set, "a refused set moved the revision on");
  }
  const bool plain_names = !section.empty() && trim_ini(section) == section && trim_ini(key) == key &&
                           key.find('=') == std::string::npos && utf8::valid(section) && utf8::valid(key) &&
                           utf8::valid(value) &&
                           !(key.starts_with("[") || key.starts_with(";") || key.starts_with("#"));
  if (taken && plain_names) {
    const std::string want(trim_ini(value));
    check(doc.get(section, key) == want, "get after set differs", section + " / " + key + " / " + value);
    IniDoc again = doc_of_bytes(doc.serialized());
    check(again.get(section, key) == want, "set value lost in the round trip");
  }

  // Remembering, as --initest does on three runs over one file.
  if (utf8::valid(doc.serialized())) {
    check_remember_is_idempotent(doc, "狀態 fuzz-1", "狀態 fuzz-2");
    doc.remove_section(removed);
    // A real save into the private folder, then load it back.
    const std::string text = doc.serialized();
    const auto want = lines_after_round_trip(doc.lines());
    check(doc.save(), "save into a writable folder failed");
    check(read_file(file) == text, "file bytes differ from the saved text");
    if (!utf8::valid(bytes) && !bytes.empty()) {
      check(read_file(scratch_folder() / "設定.ini.bak1") == bytes, "unreadable content not kept in .bak1");
    }
    IniDoc reloaded = IniDoc::load_from(file);
    check(reloaded.lines() == want, "reload after save differs", shown(want) + "\n  " + shown(reloaded.lines()));
    check(doc.lines() == reloaded.lines(), "the saved document differs from its reload", shown(doc.lines()));
    // The next run: when the newest state holds the settings, remembering
    // them again after the reload adds nothing.
    const auto saved_states = reloaded.state_sections();
    if (!saved_states.empty() && !head_shadows_a_state_key(reloaded) && !has_header(reloaded, "狀態 fuzz-3") &&
        schema_values(IniScope{&reloaded, saved_states.back()}) == schema_values(IniScope{&reloaded, std::nullopt})) {
      const auto before = reloaded.lines();
      check(reloaded.remember_state_named("狀態 fuzz-3"), "remember after reload refused");
      check(reloaded.lines() == before, "remember after a reload added a state", shown(reloaded.lines()));
    }
  }
  return 0;
}

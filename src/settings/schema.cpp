#include "settings/schema.h"

#include "platform/local_time.h"

namespace miravel {

std::optional<std::string> IniScope::get(std::string_view section, std::string_view key) const {
  if (doc == nullptr) return std::nullopt;
  if (!state) return doc->get(section, key);
  std::string prefixed;
  prefixed.reserve(section.size() + 1 + key.size());
  prefixed.append(section).append(".").append(key);
  return doc->get(*state, prefixed);
}

std::optional<std::optional<std::string>> next_schema_value(const IniScope& scope, std::size_t& index) {
  std::size_t k = index;
  for (const auto& row : SETTINGS_SCHEMA) {
    if (k < row.keys.size()) {
      ++index;
      return scope.get(row.section, row.keys[k]);
    }
    k -= row.keys.size();
  }
  return std::nullopt;
}

std::vector<std::optional<std::string>> schema_values(const IniScope& scope) {
  std::vector<std::optional<std::string>> out;
  out.reserve(SETTINGS_SCHEMA_KEY_COUNT);
  std::size_t i = 0;
  while (auto v = next_schema_value(scope, i)) out.push_back(std::move(*v));
  return out;
}

std::optional<std::string> next_section_with_prefix(const IniDoc& doc, std::size_t& line, std::string_view prefix) {
  const std::vector<std::string>& lines = doc.lines();
  while (line < lines.size()) {
    auto name = header_name(lines[line++]);
    if (name && name->starts_with(prefix)) return std::string(*name);
  }
  return std::nullopt;
}

std::vector<std::string> IniDoc::state_sections() const {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (auto name = next_section_with_prefix(*this, at, STATE_PREFIX)) names.push_back(std::move(*name));
  return names;
}

bool IniDoc::remember_state() { return remember_state_named(std::string(STATE_PREFIX) + local_time_text_now()); }

namespace {

// How many remembered states the document holds and the name of the newest
// (the last in the file): what state_sections() gives, without a copy of
// every name, for files of very many states.
struct StatesSeen {
  std::size_t count = 0;
  std::optional<std::string> newest;
};
StatesSeen states_seen(const IniDoc& doc) {
  StatesSeen seen;
  std::optional<std::string_view> last;
  for (const std::string& line : doc.lines()) {
    const std::optional<std::string_view> name = header_name(line);
    if (!name || !name->starts_with(STATE_PREFIX)) continue;
    ++seen.count;
    last = name;
  }
  if (last) seen.newest = std::string(*last);
  return seen;
}

}  // namespace

bool IniDoc::remember_state_named(std::string_view name) {
  const StatesSeen states = states_seen(*this);
  auto current = schema_values(IniScope{this, std::nullopt});
  if (states.newest && schema_values(IniScope{this, *states.newest}) == current) return true;

  // A state missing a value would differ from the settings on every later
  // remember and add a state each time: all values go in, or nothing does.
  // Whether set takes each is known before anything changes.
  std::vector<std::pair<std::string, std::string_view>> keyed;
  keyed.reserve(current.size());
  std::size_t i = 0;
  for (const auto& row : SETTINGS_SCHEMA) {
    for (auto key : row.keys) {
      const auto& value = current[i++];
      if (!value) continue;
      std::string prefixed;
      prefixed.append(row.section).append(".").append(key);
      if (!accepts(name, prefixed, *value)) return false;
      keyed.emplace_back(std::move(prefixed), *value);
    }
  }

  const std::string state(name);
  remove_section(state);
  for (const auto& [key, value] : keyed) set(state, key, value);

  const std::size_t count = states_seen(*this).count;
  if (count > MAX_REMEMBERED_STATES) remove_oldest_states(count - MAX_REMEMBERED_STATES);
  return true;
}

void IniDoc::remove_oldest_states(std::size_t count) {
  // The same as removing them by name one after the other: the first
  // section of a state's name is always the oldest state of that name left.
  std::size_t kept = 0;
  std::size_t removed = 0;
  bool dropping = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (const std::optional<std::string_view> header = header_name(lines_[i])) {
      dropping = removed < count && header->starts_with(STATE_PREFIX);
      if (dropping) ++removed;
    }
    if (dropping) continue;
    if (kept != i) lines_[kept] = std::move(lines_[i]);
    ++kept;
  }
  if (kept == lines_.size()) return;
  lines_.resize(kept);
  lines_changed();
}

}  // namespace miravel

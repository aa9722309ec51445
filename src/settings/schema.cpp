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

std::optional<std::optional<std::string>> next_schema_value(const IniScope& scope,
                                                             std::size_t& index) {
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

std::optional<std::string> next_section_with_prefix(const IniDoc& doc, std::size_t& line,
                                                    std::string_view prefix) {
  while (line < doc.lines.size()) {
    auto name = header_name(doc.lines[line++]);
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

bool IniDoc::remember_state() {
  return remember_state_named(std::string(STATE_PREFIX) + local_time_text_now());
}

bool IniDoc::remember_state_named(std::string_view name) {
  auto states = state_sections();
  auto current = schema_values(IniScope{this, std::nullopt});
  if (!states.empty() && schema_values(IniScope{this, states.back()}) == current) return true;

  // A state missing a value would differ from the settings on every later
  // remember and add a state each time: all values go in, or nothing does.
  const std::vector<std::string> before = lines;
  const std::string state(name);
  remove_section(state);
  std::size_t i = 0;
  for (const auto& row : SETTINGS_SCHEMA) {
    for (auto key : row.keys) {
      const auto& value = current[i++];
      if (!value) continue;
      std::string prefixed;
      prefixed.append(row.section).append(".").append(key);
      if (!set(state, prefixed, *value)) {
        lines = before;
        mark_lines_changed();
        return false;
      }
    }
  }

  states = state_sections();
  if (states.size() > MAX_REMEMBERED_STATES) {
    std::size_t extra = states.size() - MAX_REMEMBERED_STATES;
    for (std::size_t k = 0; k < extra; ++k) remove_section(states[k]);
  }
  return true;
}

}  // namespace miravel

#include "core/config/key_map.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "core/base/try.h"
#include "core/config/key_moves.h"

namespace quendral {
namespace {

Error key_twice(const std::string& key, std::string_view a, std::string_view b) {
  return Error::message("err.key_twice",
                        {{"key", key}, {"a", std::string(a)}, {"b", std::string(b)}});
}

}  // namespace

namespace {

// The action a [keys] name stands for: its own, or the one an earlier name
// of it was renamed to.
std::optional<Action> action_of_key_name(std::string_view name) {
  if (auto action = action_from_name(name)) return action;
  for (const ConfigKeyMove& move : config_key_moves())
    if (move.table == "keys" && move.old_key == name) return action_from_name(move.new_key);
  return std::nullopt;
}

bool is_earlier_key_name(std::string_view name) {
  return !action_from_name(name) && action_of_key_name(name).has_value();
}

}  // namespace

KeyTable read_key_table(const KeyEntries& entries) {
  KeyTable table;
  // An action's own name counts first; the keys an earlier name of it gives
  // are added to them, so that a file holding both keeps every binding.
  for (const auto& [name, texts] : entries)
    if (!is_earlier_key_name(name))
      if (auto action = action_from_name(name)) table.try_emplace(*action, texts);
  for (const auto& [name, texts] : entries) {
    if (!is_earlier_key_name(name)) continue;
    std::vector<std::string>& keys = table[*action_of_key_name(name)];
    for (const std::string& text : texts)
      if (std::find(keys.begin(), keys.end(), text) == keys.end()) keys.push_back(text);
  }
  return table;
}

std::vector<std::string> unknown_action_names(const KeyEntries& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries)
    if (!action_of_key_name(entry.first)) names.push_back(entry.first);
  // std::string compares its bytes as unsigned, like memcmp.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The defaults given to every action that has no entry yet.
void add_default_keys(KeyTable& keys) {
  std::unordered_set<KeyChord> in_use;
  for (const auto& [action, texts] : keys)
    for (const std::string& text : texts)
      if (auto chord = parse_key_chord(text)) in_use.insert(*chord);

  for (Action action : all_actions()) {
    if (keys.contains(action)) continue;
    std::vector<std::string> texts;
    for (std::string_view text : default_key_texts(action)) {
      // With no key taken (no [keys] table), no default gives way.
      if (!in_use.empty())
        if (auto chord = parse_key_chord(text); chord && in_use.contains(*chord)) continue;
      texts.emplace_back(text);
    }
    keys.emplace(action, std::move(texts));
  }
}

}  // namespace

void fill_default_keys(KeyTable& keys) {
  // Most files have no [keys] table: their keys are the defaults, made once
  // and copied from the second configuration on (a start reads one, and a
  // kept table beside it would only take memory).
  static std::atomic<bool> filled_before{false};
  if (keys.empty() && filled_before.exchange(true)) {
    keys = default_key_table();
    return;
  }
  add_default_keys(keys);
}

const KeyTable& default_key_table() {
  static const KeyTable defaults = [] {
    KeyTable keys;
    add_default_keys(keys);
    return keys;
  }();
  return defaults;
}

Result<KeyMap> build_key_map(const KeyTable& keys) {
  KeyMap map;
  for (const auto& [action, texts] : keys) {
    for (const std::string& text : texts) {
      auto chord = TRY(parse_key_chord(text));
      auto [it, inserted] = map.try_emplace(chord, action);
      if (!inserted && it->second != action)
        return key_twice(text, action_name(it->second), action_name(action));
    }
  }
  return map;
}

std::optional<KeyFault> find_key_fault(const KeyEntries& entries) {
  std::unordered_map<KeyChord, std::size_t> owner;  // chord -> entry index
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& [name, texts] = entries[i];
    for (const std::string& text : texts) {
      auto chord = parse_key_chord(text);
      if (!chord) return KeyFault{i, std::move(chord).error()};
      auto [it, inserted] = owner.try_emplace(*chord, i);
      if (!inserted && entries[it->second].first != name)
        return KeyFault{i, key_twice(text, entries[it->second].first, name)};
      // The chord is now this entry's.
      it->second = i;
    }
  }
  return std::nullopt;
}

}  // namespace quendral

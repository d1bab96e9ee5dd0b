#pragma once
// The user's keys and the key map built from them.
//
// KeyEntries is the [keys] table of config.toml as read: action names with
// their key texts. KeyTable is the configuration's keys: every listed action
// with its key texts exactly as written, ordered by action id; after
// fill_default_keys it holds all actions. KeyMap leads from a chord to the
// action it runs and is built once at start.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/config/action.h"
#include "core/config/key_chord.h"

namespace quendral {

using KeyEntries = std::vector<std::pair<std::string, std::vector<std::string>>>;
using KeyTable = std::map<Action, std::vector<std::string>>;
using KeyMap = std::unordered_map<KeyChord, Action>;

// The user's part of the keys: the entries whose name is an action (exact,
// case-sensitive), in action order, their lists unchanged (not parsed,
// trimmed or de-duplicated; possibly empty). An earlier name of an action
// (`mkdir` for `new_folder`) counts as that action, its keys added after
// those of the action's own entry. Other names are dropped. Should a name
// occur twice, its first entry counts.
KeyTable read_key_table(const KeyEntries& entries);

// The names of `entries` that name no action, nor an earlier name of one,
// in ascending byte order.
std::vector<std::string> unknown_action_names(const KeyEntries& entries);

// Gives every action without an entry its default keys, less those whose
// chord an entry already present uses. Entries present, even empty ones, stay
// as they are. Texts that do not parse are skipped when collecting the chords
// in use; build_key_map reports them.
void fill_default_keys(KeyTable& keys);

// The keys of a configuration without a [keys] table, made once.
const KeyTable& default_key_table();

// Visits the actions in id order and their texts in list order. Fails with
// the first text that does not parse ("err.unknown_key"), or with
// "err.key_twice" {key: the text as written in the later entry, a: the action
// that had the chord first, b: the later action} when a chord leads to two
// actions. A chord listed twice for one action is fine.
Result<KeyMap> build_key_map(const KeyTable& keys);

// The entry of a [keys] table to blame for a key that does not parse or a
// chord that two entries give, looking at the entries in document order,
// including names that are no action. The caller passes only entries whose
// value is a list, and of each list only its text elements.
struct KeyFault {
  std::size_t entry;  // index into the entries
  Error error;        // "err.unknown_key" or "err.key_twice"
};
std::optional<KeyFault> find_key_fault(const KeyEntries& entries);

}  // namespace quendral

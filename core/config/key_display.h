#pragma once
// Which of an action's keys to show, and how. Everything here returns the
// key's label (key_label: "Ctrl+Z", "F3", "Shift+F6"), whatever the spelling
// in config.toml, so that callers put it on the screen as it is.

#include <optional>
#include <string>
#include <string_view>

#include "core/config/action.h"
#include "core/config/key_map.h"

namespace quendral {

// All keys of the action as labels joined with " / "; "—" when it has none
// or is missing from the table.
std::string keys_label(const KeyTable& keys, Action action);

// False exactly for "ctrl+" (any case) followed by one ASCII punctuation
// character: most terminals never pass such a chord on.
bool terminal_passes_key(std::string_view text);

// The label of the action's first key that the terminal passes on, else of
// its first key; none when it has no key.
std::optional<std::string> terminal_key_of_action(const KeyTable& keys, Action action);

// The key named in hints and messages: the label of the action's first Ctrl
// key that the terminal passes on, else terminal_key_of_action.
std::optional<std::string> display_key_of_action(const KeyTable& keys, Action action);

}  // namespace quendral

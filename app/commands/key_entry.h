#pragma once
// Key entry: every key press reaches the program here. A terminal key event
// becomes a KeyChord; handle_key_event then decides, in a fixed order,
// whether it goes to the dialog in front, types into the quick search or the
// command line, stops a running file operation, or runs the action the key
// map binds to it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/term/event.h"
#include "core/config/key_chord.h"

namespace quendral {

struct App;
struct Panel;

// The chord of a key press; none for keys the program ignores (a null
// character). An upper-case letter becomes the lower-case one with Shift;
// Shift is kept only on letters and the space; Shift+Tab is Tab with Shift.
std::optional<KeyChord> key_chord_of(const term::KeyEvent& key);


// The first entry (from the top) whose name, folded for matching, begins
// with the folded `prefix`.
std::optional<std::size_t> find_entry_by_prefix(const Panel& panel, std::string_view prefix);

// Handles one key press. Changes the App in place.
void handle_key_event(App& app, const KeyChord& chord);

// Runs what the command line holds and empties it: "cd" moves the active
// panel itself, anything else goes to the shell through the App's terminal
// request.
void run_command_line(App& app);

}  // namespace quendral

#pragma once
// Where keys become work: the run loop's key handling hands every action it
// finds for a key, and every key pressed while a dialog stands in front of
// the panels, to these two functions.

#include <filesystem>

#include "core/config/action.h"
#include "core/config/key_chord.h"

namespace quendral {

struct App;

// Runs `action` on the panels.
void run_action(App& app, Action action);

// Moves the panel of `side` (0 left, 1 right) to `folder` and lists it;
// going up puts the cursor on the folder that was left.
void change_panel_folder(App& app, unsigned side, const std::filesystem::path& folder);

// Serves the dialog in the App's Modal slot with a key.
void dispatch_modal_key(App& app, const KeyChord& chord);

}  // namespace quendral

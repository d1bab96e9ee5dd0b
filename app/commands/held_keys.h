#pragma once
// Keys typed while a short look runs off the run loop wait for its answer:
// the look for the machine's places after Alt+F1, the check of a folder
// typed in the go-to prompt or after "cd". A fast typist, or a slow link
// that brings the keys in one burst, would otherwise have them act on the
// screen or the folder being left. A screen that draws nothing stands in
// the slot meanwhile and holds them; once the look has answered, what it
// opened (the menu, the prompt, the panel in its new folder) takes them in
// order, as if they had come then.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "app/shell/open_item.h"

namespace quendral {

struct App;
class JobOwner;

// Names one holding screen, so that a late answer never hands on the keys
// of a later one.
struct KeyHold {
  std::uint64_t id = 0;
};

// Opens the holding screen in the slot. Esc or the quit key before any
// other key closes it, the way out of a look that does not answer; after
// other keys it waits with them. Dialogs that jobs bring meanwhile wait
// behind it.
KeyHold hold_keys(App& app);

// The jobs of the holding screen, which end when it is closed; none when it
// no longer stands in the slot.
const JobOwner* held_keys_jobs(App& app, KeyHold hold);

// When the screen of `hold` still stands in the slot: takes it out, runs
// `first` (which may open the screen the keys are meant for) and hands the
// keys on in order, up to one that gives the terminal to a command or
// quits. False, with nothing run, when it was closed or another screen
// took its place.
bool hand_on_held_keys(App& app, KeyHold hold, const std::function<void(App&)>& first = {});

// go_to_folder (app/shell/open_item.h) with the keys typed until the check
// answers held: they act on the folder gone to, or after the refusal.
void go_to_folder_holding_keys(App& app, unsigned side, std::filesystem::path target, FolderRefusal refusal);

}  // namespace quendral

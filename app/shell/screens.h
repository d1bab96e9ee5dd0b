#pragma once
// The App's screens: the Modal slot, with what stands in front of the
// panels, the dialogs that jobs opened while a screen that keeps the front
// stood there with the words their ends said, and a screen set aside while a command runs on one of its
// files.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/modal.h"

namespace quendral {

struct App;

// A screen that stepped aside for a command on one of its files (the Space
// view's edit and delete). It comes back once the slot is empty, no dialog
// waits and no job that writes files runs, so that it sees what the
// command did; `on_return` brings it up to date first.
struct SetAside {
  Modal screen;
  std::function<void(Modal&)> on_return;
};

struct Screens {
  std::optional<Modal> modal;
  PendingDialogs pending;
  // What a job's end said while a screen that keeps the front stood there
  // (app/shell/waiting_words.h).
  std::optional<std::string> waiting_words;
  std::optional<SetAside> set_aside;
};

// Puts the set-aside screen back into the slot when its time has come.
// True when it did.
bool return_set_aside_screen(App& app);

// Puts `back` (when there is one) into the slot after a command run from it
// opened nothing: a screen that hides the status line takes what it says
// (ModalScreen::take_note), which then leaves the status line.
void bring_back_screen(App& app, std::unique_ptr<Modal> back);

}  // namespace quendral

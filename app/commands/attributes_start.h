#pragma once
// The permissions-and-dates dialog from the command side: opening it over
// the selection, its keys, starting its plan and apply runs, and taking
// the run's one event when it arrives.

#include <optional>

#include "core/config/action.h"
#include "core/config/key_chord.h"

namespace quendral {

struct App;
struct AttrsDialog;

// The `attrs` action: opens the dialog over the selection, or says in the
// status line why not.
void start_attributes(App& app);

// One key for the dialog; true when the dialog closes.
bool attrs_dialog_key(AttrsDialog& dialog, const KeyChord& key, std::optional<Action> action);

// Starts a plan run, or an apply run when `apply`, on a thread of the
// dialog's own.
void start_attrs_job(AttrsDialog& dialog, bool apply);

// Takes the event of the open dialog's run when it has come and applies
// it: the plan into the dialog, a failure as its message, a finished apply
// closes the dialog and keeps the undo entry. True when an event came.
bool pump_attrs_dialog(App& app);

}  // namespace quendral

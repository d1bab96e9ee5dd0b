#pragma once
// The permissions-and-dates dialog from the command side: opening it over
// the selection, its keys, and its plan and apply runs. A run's job stands
// in the job registry, owned by the dialog: its one event is applied to the
// dialog when it comes, and closing the dialog lets go of it.

#include <optional>

#include "core/config/action.h"
#include "core/config/key_chord.h"

namespace quendral {

struct App;
struct AttrsDialog;

namespace modal {
struct Attrs;
}

// The `attrs` action: opens the dialog over the selection, or says in the
// status line why not.
void start_attributes(App& app);

// One key for the dialog; true when the dialog closes. A close key while a
// run goes on asks it to stop instead.
bool attrs_dialog_key(App& app, modal::Attrs& screen, const KeyChord& key, std::optional<Action> action);

// Starts a plan run, or an apply run when `apply`, as a job the dialog owns.
void start_attrs_job(App& app, modal::Attrs& screen, bool apply);

}  // namespace quendral

#pragma once
// The replace dialog from the command side: opening it over the marked
// items or the panel's folder, its keys, and its plan and apply runs as
// jobs it owns.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/config/action.h"
#include "core/config/key_chord.h"

namespace quendral {

struct App;

namespace modal {
struct Replace;
}

// The `replace` action: opens the dialog, or says in the status line why not.
void start_replace(App& app);

// The find dialog's hand-over: the files it found, in their order, and its
// find text; the dialog shows them below the deepest folder holding them
// all. No files: the status line says so.
void start_replace_with(App& app, std::vector<std::filesystem::path> files, std::string find_text);

// One key other than the close key.
void replace_dialog_key(App& app, modal::Replace& screen, const KeyChord& key);

// Starts a plan run, or an apply run of the ticked changes when `apply`.
void start_replace_job(App& app, modal::Replace& screen, bool apply);

}  // namespace quendral

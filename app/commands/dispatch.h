#pragma once
// Runs one action on the panels: the read-only guard of the writing
// actions first, then exactly one handler per action.

#include <string>

#include "core/config/action.h"

namespace quendral {

struct App;

// The key entry calls this for every action while no dialog stands in
// front; dialogs hand on the actions of their rows here too.
void run_action(App& app, Action action);

// The writing actions: move, rename, delete, new_folder, delete_forever.
bool is_writing_action(Action action);

// The quit key: the first press asks running writing jobs to stop, the
// second leaves them half done.
void quit_command(App& app);

// Actions and choices whose screens and jobs come with later work answer on
// the status line that they are not here yet, rather than doing nothing.
void not_here_yet(App& app, Action action);

}  // namespace quendral

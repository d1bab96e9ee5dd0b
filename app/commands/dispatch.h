#pragma once
// Runs one action on the panels: the read-only guard of the writing
// actions first, then the action's handler from the table of handlers
// (dispatch.cpp), each of which lives with its feature. An action that this
// build or machine cannot carry out (core/config/action_availability.h)
// answers why on the status line.

#include <string>

#include "core/config/action.h"
#include "core/config/action_availability.h"

namespace quendral {

struct App;

// The key entry calls this for every action while no dialog stands in
// front; dialogs hand on the actions of their rows here too.
void run_action(App& app, Action action);

// What carries an action out; none for the actions this build does not
// carry out.
using ActionHandler = void (*)(App&);
ActionHandler action_handler(Action action);

// The writing actions: move, rename, delete, new_folder, delete_forever.
bool is_writing_action(Action action);

// The quit key: the first press asks running writing jobs to stop, the
// second leaves them half done.
void quit_command(App& app);

// Actions and choices whose screens and jobs come with later work answer on
// the status line that they are not here yet, rather than doing nothing.
void not_here_yet(App& app, Action action);

// The answer of an action that is not available: not built yet, carried
// out by the desktop edition only, or its outside program missing.
void answer_unavailable(App& app, Action action, ActionMissing why);

}  // namespace quendral

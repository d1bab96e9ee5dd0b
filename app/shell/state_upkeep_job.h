#pragma once
// The five-second upkeep of state.json and the notices, on a thread of its
// own: it records the running version and the panels' repositories and picks
// at most one notice, which the run loop shows once nothing else stands on
// the status line or in front of the panels.

namespace quendral {

struct App;

// Starts the upkeep unless one still runs.
void start_state_upkeep(App& app);

// Shows the notice the upkeep picked, when the status line and the front are
// free; otherwise it waits for the next call.
void show_waiting_notice(App& app);

}  // namespace quendral

#pragma once
// The way to the search set-up: this program run again in the terminal.

namespace quendral {

struct App;

// Hands the terminal to this program's search set-up, its own command line
// with "--setup-search"; once it ends, "-- press Enter --" keeps its
// closing summary on the screen until Enter. In a build without the set-up,
// says so on the status line instead and gives false.
bool request_search_setup(App& app);

}  // namespace quendral

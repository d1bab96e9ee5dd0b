#pragma once
// The game a find hit came from, looked for on a job of the board view
// while the file is listed: its answer waits in the list's pending game
// until the listing has reached it, and then that game opens.

#include <string>

namespace quendral {

struct App;
class JobOwner;

// Looks for the game of `snippet` in `path` (the file the view reads).
void start_game_of_hit(App& app, const JobOwner& owner, const std::string& path, const std::string& snippet);

}  // namespace quendral

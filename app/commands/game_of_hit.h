#pragma once
// A find hit in a game record opens the board view at the game its snippet
// came from. The board view stands above the commands and the find dialog,
// so its folder installs the opening (add_board_actions):
// "commands.open_game_of_hit" gets the file and the hit's snippet.

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/hook.h"

namespace quendral {

struct App;

extern Hook<void(App&, const std::filesystem::path&, const std::string&)> open_game_of_hit_hook;

// Whether a hit in this file opens on a board: a chess games file or
// database, Go, draughts, shogi (KIF and CSA) or bridge deals, by name.
bool opens_at_game_of_hit(const std::filesystem::path& path);

// Opens the board view on `path` at the game `snippet` names, when the
// file is a game record and the hit has a snippet. True when it was asked.
bool open_game_of_hit(App& app, const std::filesystem::path& path, const std::optional<std::string>& snippet);

}  // namespace quendral

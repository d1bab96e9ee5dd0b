#pragma once
// The actions that open the board view: Alt+K on a games file, and F3's
// answer for the files the board shows.

#include <filesystem>

namespace quendral {

struct App;
struct KindAnswer;

// F3's answer: a games file, a positions list, an opening book or a DhtmlXQ
// record opens on the board; any other file is not this kind.
KindAnswer view_game_file(App& app, const std::filesystem::path& path);

void add_board_actions();

}  // namespace quendral

#pragma once
// Opening a games file, a positions list or an opening book in the board
// view. The file is read on a job; the view opens in the Modal slot when
// the read is over, or the status line says why it could not.

#include <cstdint>
#include <optional>
#include <string>

#include "app/boards/board_view.h"
#include "core/base/result.h"

namespace quendral {

struct App;
struct Config;
struct Theme;

// Builds the view of a positions list or a book (reads the list whole, at
// most 16 MiB and 100,000 entries, and looks for a book beside it). Runs
// off the run loop.
Result<BoardView> open_positions_view(const std::string& path, const Config& config, const Theme& theme);

// Opens `path` in front of the panels; with a find hit's snippet, at the
// game the snippet came from once the listing reaches it.
void open_board_game_view(App& app, const std::string& path, std::optional<std::string> hit = std::nullopt);
// Opens the games file `path` in front of the panels at its game `game`
// (counted from 0) once the listing reaches it.
void open_board_game_at(App& app, const std::string& path, std::uint32_t game);

// Whether the board view opens this file: a games file or a positions list
// by its name, a Polyglot book, or a DhtmlXQ record (whose first bytes are
// read when its name may be one).
bool is_board_file(const std::string& path);

// Whether the board view may open a file of this name, its contents unread:
// a games file or a positions list, or a name a book or a DhtmlXQ record
// may have. A member of an archive is asked this, its copy then the rest.
bool may_be_board_file_name(const std::string& path);

}  // namespace quendral

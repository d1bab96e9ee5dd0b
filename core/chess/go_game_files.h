#pragma once
// Go collections read from their files, plain, gzip or Zstandard alike: the
// scan that lists a file's games, and one game loaded by its row's byte
// range (a place in the decoded text).

#include <atomic>
#include <cstddef>
#include <string>

#include "core/games/go_game.h"

namespace quendral::chess {

// Lists the games of the SGF file at `path` into `list` (see
// `scan_go_games`); a file that cannot be opened ends the list with its
// error.
void scan_go_file(const std::string& path, GoGameList& list, const std::atomic<bool>& cancel);

// Loads game `index` of the list into `view.game`; on a missing row or a
// file error only the message changes. Blocks while the scan has not yet
// reached the row: run it on a job.
void load_go_game(GoViewFile& view, std::size_t index);

}  // namespace quendral::chess

/*
 * Lists the games of a Go collection into a shared list and loads one of them by the byte range in
 * its row. A load may run while the scan still fills the list, so it polls under the list's lock
 * until the row appears or the scan ends. The game in view is replaced only after the read has
 * succeeded.
 */
#include "core/chess/go_game_files.h"

#include <chrono>
#include <thread>

#include "core/base/error.h"
#include "core/chess/record_files.h"
#include "core/chess/sgf_stream.h"

namespace quendral::chess {

void scan_go_file(const std::string& path, GoGameList& list, const std::atomic<bool>& cancel) {
  auto source = open_sgf_file(path);
  if (!source) {
    std::lock_guard guard(list.lock);
    list.error = Message("go.file_error", {error_arg("error", source.error())});
    list.done = true;
    return;
  }
  scan_go_games(*source, list, cancel);
}

void load_go_game(GoViewFile& view, std::size_t index) {
  using namespace std::chrono_literals;
  std::optional<GoGameSummary> row;
  for (;;) {
    // Starts true so that a view without a list ends the loop at once instead of waiting forever.
    bool done = true;
    if (view.list) {
      std::lock_guard guard(view.list->lock);
      // The row is copied, so it can be used after the lock is released.
      if (index < view.list->rows.size()) row = view.list->rows[index];
      done = view.list->done;
    }
    if (row || done) break;
    // The guard's scope has ended, so the scan can add rows during the sleep.
    std::this_thread::sleep_for(5ms);
  }
  if (!row) {
    view.game.message = Message("go.no_such_game");
    return;
  }
  const bool too_long = row->length > GO_GAME_BYTES;
  std::string bytes(too_long ? GO_GAME_BYTES : row->length, '\0');
  const auto got = read_game_text_at(view.path, row->offset, bytes);
  if (!got) {
    view.game.message = Message("go.file_error", {error_arg("error", got.error())});
    return;
  }
  // The list saw the whole tree there: fewer bytes now means the file was
  // cut or rewritten shorter since, and what is left is not that game.
  if (*got < bytes.size()) {
    view.game.message = Message("chess.game_file_changed", {{"number", std::to_string(index + 1)}});
    return;
  }
  GoGame game = read_go_game(bytes);
  // Only the first `GO_GAME_BYTES` were read, so the game is marked as cut, unless `read_go_game`
  // has already marked it.
  if (too_long && !game.capped) {
    game.capped = true;
    game.message = Message("go.capped", {{"n", std::to_string(game.nodes.size())}});
  }
  game.index = index;
  game.current = 0;
  view.game = std::move(game);
}

}  // namespace quendral::chess

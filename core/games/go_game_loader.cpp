// One Go game loaded from its row's byte range, once the list's scan has
// reached the row.

#include <cerrno>
#include <chrono>
#include <thread>

#include "core/base/error.h"
#include "core/games/go_game.h"
#include "core/platform/regular_file.h"

namespace quendral {

// Blocks the calling thread until the scan has listed the row or has finished. A failure sets only
// the message and leaves the rest of `view.game` as it was.
void load_go_game(GoViewFile& view, std::size_t index) {
  using namespace std::chrono_literals;
  std::optional<GoGameSummary> row;
  for (;;) {
    bool done = true;
    // The lock is held for the copy alone and released before the sleep, so the scan can go on
    // adding rows.
    if (view.list) {
      std::lock_guard guard(view.list->lock);
      if (index < view.list->rows.size()) row = view.list->rows[index];
      done = view.list->done;
    }
    if (row || done) break;
    std::this_thread::sleep_for(5ms);
  }
  if (!row) {
    view.game.message = Message("go.no_such_game");
    return;
  }
  auto file = open_regular(view.path);
  if (!file) {
    view.game.message = Message("go.file_error", {error_arg("error", file.error())});
    return;
  }
  const bool too_long = row->length > GO_GAME_BYTES;
  std::string bytes(too_long ? GO_GAME_BYTES : row->length, '\0');
  // Cleared first so that a short read can be told apart: with errno still 0 the bytes that did
  // arrive are used.
  errno = 0;
  const std::size_t got = read_file_at(*file, row->offset, bytes.data(), bytes.size());
  if (got < bytes.size() && errno != 0) {
    view.game.message = Message("go.file_error", {error_arg("error", Error::os(errno))});
    return;
  }
  bytes.resize(got);
  GoGame game = read_go_game(bytes);
  // If read_go_game hit a limit itself, its own message already stands.
  if (too_long && !game.capped) {
    game.capped = true;
    game.message = Message("go.capped", {{"n", std::to_string(game.nodes.size())}});
  }
  game.index = index;
  game.current = 0;
  view.game = std::move(game);
}

}  // namespace quendral

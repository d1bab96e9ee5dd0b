#pragma once
// Go games of an SGF collection: the list of its game trees, found by one
// scan while the view already shows the first rows, and one game's text
// (its row's byte range) read into a tree of nodes (moves recorded, not
// played). The files themselves are opened by core/chess/go_game_files.h.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/games/go_game_summary.h"
#include "core/games/sgf_events.h"

namespace quendral {

inline constexpr std::size_t GO_GAME_LIMIT = 100000;
inline constexpr std::uint64_t GO_GAME_BYTES = 67108864;  // 64 MiB
inline constexpr std::size_t GO_NODE_LIMIT = 250000;
inline constexpr std::size_t GO_SETUP_LIMIT = 250000;

// Shared by the scan's thread and the view, under `lock`.
struct GoGameList {
  std::mutex lock;
  std::vector<GoGameSummary> rows;
  std::optional<Message> error;
  bool done = false;
  bool capped = false;
};

// Rows found but not yet moved into the list.
struct GoRowBatch {
  std::vector<GoGameSummary> rows;
  std::size_t found = 0;
  std::optional<std::int64_t> last_move_ms;  // monotonic
};

// Lists every top-level game tree of the source's text; ends with `done`
// set (at the end, on a read error, at 100,000 games or when `cancel` is
// set).
void scan_go_games(SgfEventSource& source, GoGameList& list, const std::atomic<bool>& cancel);
// Adds the row; the first two rows, and later ones every 50 ms, go to the
// list.
void push_go_summary(GoRowBatch& batch, GoGameList& list, GoGameSummary row);

struct GoPoint {
  bool on_board = false;
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  bool operator==(const GoPoint&) const = default;
};

struct GoSetupStone {
  std::uint8_t colour = 0;  // 1 black, 2 white, 0 empty
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  bool operator==(const GoSetupStone&) const = default;
};

struct GoNode {
  std::vector<std::uint32_t> children;  // the first continues the line
  std::vector<GoSetupStone> setup;
  std::string comment;
  std::string name;
  std::optional<std::uint32_t> parent;
  std::uint8_t colour = 2;  // of the move: 0 white, 1 black, 2 no move
  GoPoint point;            // off the board: a pass
  std::uint32_t move_number = 0;
  std::uint32_t depth = 0;
  std::uint8_t to_play = 2;  // 0 white, 1 black, 2 not given
};

struct GoGame {
  GoGameSummary summary;
  std::vector<GoNode> nodes;
  bool capped = false;
  std::size_t index = 0;
  std::uint32_t current = 0;
  std::optional<Message> message;
};

// What the Go view holds of its file.
struct GoViewFile {
  std::string path;
  std::shared_ptr<GoGameList> list;
  GoGame game;
};

// The game tree of SGF text that starts at its first "(" (what a row's byte
// range holds), with the summary of its first game.
GoGame read_go_game(std::string_view text);

}  // namespace quendral

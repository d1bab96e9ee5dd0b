// Fuzzes the Go collection readers over any bytes: the scan for game trees,
// the loading of a game's tree and the replay of its last position. Never a
// crash, and the bounds hold: rows within the text, nodes and setup stones
// within a game's limits, parents before children, a replayed board of the
// game's size holding only empty points and stones. The scan of the bytes
// finds what the event walk finds, whole or fed in pieces.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/games/go_game.h"
#include "core/games/go_game_walk.h"
#include "core/games/go_position.h"
#include "core/games/go_tree_scan.h"

namespace {

bool same_summary(const quendral::GoGameSummary& a, const quendral::GoGameSummary& b) {
  return a.black == b.black && a.white == b.white && a.black_rank == b.black_rank && a.white_rank == b.white_rank &&
         a.result == b.result && a.date == b.date && a.event == b.event && a.round == b.round &&
         a.place == b.place && a.game_name == b.game_name && a.komi == b.komi && a.handicap == b.handicap &&
         a.rules == b.rules && a.charset == b.charset && a.offset == b.offset && a.length == b.length &&
         a.number == b.number && a.moves == b.moves && a.width == b.width && a.height == b.height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  GoGameList list;
  SgfText reader(text);
  std::atomic<bool> cancel{false};
  scan_go_games(reader, list, cancel);
  if (!list.done) std::abort();
  std::vector<GoGameSummary> walked;
  SgfText walk_reader(text);
  walk_go_trees(walk_reader, nullptr, [&](GoGameSummary& row) {
    walked.push_back(row);
    return true;
  });
  if (walked.size() != list.rows.size()) std::abort();
  for (std::size_t i = 0; i < walked.size(); ++i)
    if (!same_summary(walked[i], list.rows[i])) std::abort();
  GoTreeScan pieces;
  std::size_t next = 0;
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 13;
  for (std::size_t at = 0; at < size; at += piece)
    pieces.feed(text.substr(at, piece), [&](GoGameSummary& row) {
      if (next >= walked.size() || !same_summary(walked[next++], row)) std::abort();
      return true;
    });
  if (next != walked.size()) std::abort();
  for (const GoGameSummary& row : list.rows) {
    if (row.offset + row.length > size || row.width < 1 || row.width > 52 || row.height < 1 || row.height > 52)
      std::abort();
    const GoGame g = read_go_game(text.substr(row.offset, row.length));
    if (g.nodes.empty() || g.nodes.size() > GO_NODE_LIMIT) std::abort();
    std::size_t setup = 0;
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
      const GoNode& n = g.nodes[i];
      if ((i == 0) == n.parent.has_value() || (n.parent && *n.parent >= i)) std::abort();
      setup += n.setup.size();
      for (const GoSetupStone& s : n.setup)
        if (s.x >= g.summary.width || s.y >= g.summary.height) std::abort();
      if (n.point.on_board && (n.point.x >= g.summary.width || n.point.y >= g.summary.height)) std::abort();
    }
    if (setup > GO_SETUP_LIMIT) std::abort();
    const GoPosition p = replay_go_position(g, static_cast<std::uint32_t>(g.nodes.size() - 1));
    if (p.board.size() != std::size_t{g.summary.width} * g.summary.height) std::abort();
    for (std::uint8_t point : p.board)
      if (point > 2) std::abort();
  }
  (void)read_go_game(text);
  return 0;
}

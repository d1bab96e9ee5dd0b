// Fuzzes the Go collection readers over any bytes: the scan for game trees,
// the loading of a game's tree and the replay of its last position. Never a
// crash, and the bounds hold: rows within the text, nodes and setup stones
// within a game's limits, parents before children, a replayed board of the
// game's size holding only empty points and stones.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/games/go_game.h"
#include "core/games/go_position.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  GoGameList list;
  SgfText reader(text);
  std::atomic<bool> cancel{false};
  scan_go_games(reader, list, cancel);
  if (!list.done) std::abort();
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

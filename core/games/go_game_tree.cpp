// The tree of one Go game from its SGF text: the summary of its first node
// and its nodes with their moves, setup stones, comments and names, within
// the bounds of one game.

#include <algorithm>

#include "core/games/go_game.h"
#include "core/games/go_game_walk.h"

namespace quendral {
namespace {

// "a" is 0, "z" 25, "A" 26 and "Z" 51.
std::optional<std::uint8_t> go_coordinate(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A' + 26);
  return std::nullopt;
}

std::string_view trim_sgf_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

struct GoPointXY {
  std::uint8_t x, y;
};

// An empty text gives no point, which the move code relies on to record a pass.
std::optional<GoPointXY> two_letters(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  const auto x = go_coordinate(text[0]);
  const auto y = go_coordinate(text[1]);
  if (!x || !y) return std::nullopt;
  return GoPointXY{*x, *y};
}

// Applies properties to nodes of one game. The game's summary must be filled in before the first
// call, since board size and character set are read from it; `setup_total` runs on across all
// nodes.
struct GoTreeReading {
  GoGame& game;
  std::size_t setup_total = 0;

  // Takes one point or a rectangle given by two opposite corners in either order, clipped to the
  // board. "ab:cd" covers x 0 to 2 and y 1 to 3, nine stones; "rr:tt" on a 19 by 19 board is cut
  // to x and y 17 to 18, four stones.
  void add_setup(GoNode& node, std::uint8_t colour, std::string_view value) {
    const std::size_t colon = value.find(':');
    const auto a = two_letters(trim_sgf_blanks(value.substr(0, colon)));
    const auto b = colon == std::string_view::npos ? a : two_letters(trim_sgf_blanks(value.substr(colon + 1)));
    if (!a || !b) return;
    const unsigned width = game.summary.width, height = game.summary.height;
    const unsigned x0 = std::min(a->x, b->x), y0 = std::min(a->y, b->y);
    // When even the smaller corner is off the board nothing of the rectangle is on it.
    if (x0 >= width || y0 >= height) return;
    const unsigned x1 = std::min<unsigned>(std::max(a->x, b->x), width - 1);
    const unsigned y1 = std::min<unsigned>(std::max(a->y, b->y), height - 1);
    for (unsigned x = x0; x <= x1; ++x)
      for (unsigned y = y0; y <= y1; ++y) {
        // One node holds at most as many entries as the board has points, however often its values
        // overlap. Reaching this does not mark the game as capped, unlike the limit for the whole
        // game below.
        if (node.setup.size() >= static_cast<std::size_t>(width) * height) return;
        if (setup_total >= GO_SETUP_LIMIT) {
          game.capped = true;
          return;
        }
        node.setup.push_back({colour, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)});
        ++setup_total;
      }
  }

  void property(GoNode& node, bool& has_move, const SgfEvent& event) {
    const std::string& id = event.identifier;
    const std::string_view first = event.values.empty() ? std::string_view{} : std::string_view(event.values.front());
    const std::string& charset = game.summary.charset;
    if (id == "B" || id == "W") {
      // Only the first move of a node counts; `has_move` is reset by the caller for each new node.
      if (has_move) return;
      has_move = true;
      node.colour = id == "B" ? 1 : 0;
      node.point = GoPoint{};
      // A value that names no point on the board leaves the move as a pass: an empty one, or "tt"
      // (19, 19) on a 19 by 19 board.
      if (const auto p = two_letters(trim_sgf_blanks(first)); p && p->x < game.summary.width && p->y < game.summary.height)
        node.point = GoPoint{true, p->x, p->y};
      ++node.move_number;
    } else if (id == "C") {
      node.comment = sgf_property_text(first, charset, false);
    } else if (id == "N") {
      node.name = sgf_property_text(first, charset, true);
    } else if (id == "AB" || id == "AW" || id == "AE") {
      // Setup stones use 1 for black and 2 for white, while a node's move uses 1 and 0, so the two
      // codes must not be mixed.
      const std::uint8_t colour = id == "AB" ? 1 : id == "AW" ? 2 : 0;
      for (const std::string& value : event.values) add_setup(node, colour, value);
    } else if (id == "PL") {
      const std::string_view v = trim_sgf_blanks(first);
      node.to_play = !v.empty() && (v.front() == 'B' || v.front() == 'b' || v.front() == '1') ? 1 : 0;
    } else if (id == "MN") {
      const std::string text = sgf_property_text(first, charset, true);
      std::uint64_t value = 0;
      bool digits = !text.empty();
      for (char c : text) {
        // The test before each multiplication keeps the 64-bit value from overflowing. The last
        // digit can still push it past 32 bits, as with 4294967296, so the range is checked once
        // more after the loop.
        if (c < '0' || c > '9' || value > UINT32_MAX) {
          digits = false;
          break;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
      }
      if (digits && value <= UINT32_MAX) node.move_number = static_cast<std::uint32_t>(value);
    }
  }
};

}  // namespace

// Reads the text twice: first for the summary, then for the nodes. The size and character set may
// stand after properties that depend on them, so one pass could not place or decode those rightly.
GoGame read_go_game(std::string_view text) {
  GoGame game;
  {
    SgfText summary_source(text);
    walk_go_trees(summary_source, nullptr, [&](GoGameSummary& first) {
      game.summary = first;
      return false;
    });
  }
  GoTreeReading reading{game};
  SgfText source(text);
  SgfEvent event;
  std::optional<std::uint32_t> current;
  // The node that was current at each "(" still open. Restoring it at the matching ")" makes
  // sibling variations hang from the same node: in "(;B[aa](;W[bb])(;W[cc]))" nodes 1 and 2 are
  // both children of node 0.
  std::vector<std::optional<std::uint32_t>> saved;
  bool has_move = false;
  for (bool reading_on = true; reading_on;) {
    source.next(true, event);
    switch (event.kind) {
      case SgfEventKind::Open:
        saved.push_back(current);
        break;
      case SgfEventKind::Close:
        if (saved.empty()) {
          reading_on = false;
          break;
        }
        current = saved.back();
        saved.pop_back();
        // The end of the first tree ends the reading; later trees in the text are ignored.
        if (saved.empty()) reading_on = false;
        break;
      case SgfEventKind::Node: {
        if (game.nodes.size() >= GO_NODE_LIMIT) {
          game.capped = true;
          reading_on = false;
          break;
        }
        GoNode node;
        // The first node becomes the root. A later one with no current node hangs from node 0, as
        // the second does in "((;B[aa])(;B[bb]))".
        node.parent = current ? current : (game.nodes.empty() ? std::nullopt : std::optional<std::uint32_t>(0));
        if (node.parent) {
          const GoNode& parent = game.nodes[*node.parent];
          node.move_number = parent.move_number;
          // The first child keeps its parent's depth and later ones go one deeper, so this must be
          // worked out before the node is added to the parent's children.
          node.depth = parent.depth + (parent.children.empty() ? 0 : 1);
        }
        const auto id = static_cast<std::uint32_t>(game.nodes.size());
        if (node.parent) game.nodes[*node.parent].children.push_back(id);
        game.nodes.push_back(std::move(node));
        current = id;
        has_move = false;
        break;
      }
      case SgfEventKind::Property:
        if (current) reading.property(game.nodes[*current], has_move, event);
        break;
      case SgfEventKind::End:
      case SgfEventKind::ReadError:
        reading_on = false;
        break;
    }
  }
  // There is at least one node in the result, so `current` 0 is a valid index even for empty text.
  if (game.nodes.empty()) game.nodes.emplace_back();
  if (game.capped)
    game.message = Message("go.capped", {{"n", std::to_string(game.nodes.size())}});
  return game;
}

}  // namespace quendral

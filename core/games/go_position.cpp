/*
 * Replays a path of the game tree onto a board and makes the labels for points and moves.
 * replay_go_position follows parent links back from the wanted node, reverses them, and applies
 * each node's setup stones, then its move. After a move go_collect_group is tried on the
 * neighbouring enemy groups and, if none was taken, on the mover's own. These calls share one
 * marks array and one budget, so each must leave the marks cleared.
 */
#include "core/games/go_position.h"

#include <algorithm>

#include "core/base/trim.h"

namespace quendral {

namespace {

// Without "I" there are 25 letters, and index 8 is "J".
constexpr std::string_view kColumnLetters = "ABCDEFGHJKLMNOPQRSTUVWXYZ";

// True for a whole number of 2 or more, with an optional plus sign: "+2" passes, "1" and an empty
// text do not. Nine digits at most fit an unsigned value.
bool is_handicap_game(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.size() > 9) return false;
  unsigned n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n >= 2;
}

// Left, right, up, down: those on the board.
template <typename Visit>
void each_neighbour(std::uint8_t width, std::uint8_t height, std::size_t x, std::size_t y, Visit visit) {
  if (x > 0) visit(x - 1, y);
  if (x + 1 < width) visit(x + 1, y);
  if (y > 0) visit(x, y - 1);
  if (y + 1 < height) visit(x, y + 1);
}

}  // namespace

// Flood fill over stones of one colour, stopping at the first empty neighbour. A stone is marked
// when it is put on the stack, so it is visited and counted once.
std::uint32_t go_collect_group(std::uint8_t width, std::uint8_t height, std::vector<std::uint8_t>& board,
                               std::vector<std::uint8_t>& marks, std::uint64_t& budget, GoPoint point) {
  const std::size_t start = point.x + std::size_t{point.y} * width;
  // An empty point gives 0 too, so asking again about a group just taken off adds nothing.
  if (point.x >= width || point.y >= height || start >= board.size() || board[start] == 0) return 0;
  const std::uint8_t colour = board[start];
  std::vector<std::size_t> group{start};
  std::vector<std::size_t> stack{start};
  marks[start] = 1;
  bool alive = false;
  while (!stack.empty() && !alive) {
    // With the budget gone the group counts as living, because stones may be removed only after
    // the whole group has been searched.
    if (budget == 0) {
      alive = true;
      break;
    }
    const std::size_t at = stack.back();
    stack.pop_back();
    --budget;
    each_neighbour(width, height, at % width, at / width, [&](std::size_t x, std::size_t y) {
      const std::size_t n = x + y * width;
      if (board[n] == 0) alive = true;
      else if (board[n] == colour && !marks[n]) {
        marks[n] = 1;
        group.push_back(n);
        stack.push_back(n);
      }
    });
  }
  // Clears just the marks set here, before either return, which costs the group's size and not the
  // board's.
  for (std::size_t at : group) marks[at] = 0;
  if (alive) return 0;
  for (std::size_t at : group) board[at] = 0;
  return static_cast<std::uint32_t>(group.size());
}

GoPosition replay_go_position(const GoGame& game, std::uint32_t node) {
  GoPosition position;
  position.width = game.summary.width;
  position.height = game.summary.height;
  const std::size_t size = std::size_t{position.width} * position.height;
  position.board.assign(size, 0);
  if (game.nodes.empty()) return position;
  // An index past the end means the last node.
  node = std::min<std::uint32_t>(node, static_cast<std::uint32_t>(game.nodes.size() - 1));

  std::vector<std::uint32_t> path;
  // The length check stops the walk even if the parent links formed a loop.
  for (std::optional<std::uint32_t> at = node; at && *at < game.nodes.size() && path.size() <= game.nodes.size();
       at = game.nodes[*at].parent)
    path.push_back(*at);
  std::reverse(path.begin(), path.end());

  const bool handicap = is_handicap_game(game.summary.handicap);
  std::vector<std::uint8_t> marks(size, 0);
  std::uint64_t budget = GO_REPLAY_BUDGET;
  const auto on_board = [&](std::uint8_t x, std::uint8_t y) { return x < position.width && y < position.height; };
  for (std::uint32_t index : path) {
    const GoNode& n = game.nodes[index];
    bool black_setup = false;
    for (const GoSetupStone& stone : n.setup) {
      if (!on_board(stone.x, stone.y)) continue;
      position.board[stone.x + std::size_t{stone.y} * position.width] = stone.colour;
      black_setup = black_setup || stone.colour == 1;
    }
    // With handicap stones placed at the root White moves first, unless a move or `to_play` in the
    // same node sets the turn below.
    if (handicap && !n.parent && black_setup) position.black_to_move = false;
    if (n.colour <= 1) {
      const bool black = n.colour == 1;
      if (n.point.on_board && on_board(n.point.x, n.point.y)) {
        const std::uint8_t stone = black ? 1 : 2;
        // The stone goes down before the groups are checked, since it may fill their last liberty.
        position.board[n.point.x + std::size_t{n.point.y} * position.width] = stone;
        std::uint32_t taken = 0;
        each_neighbour(position.width, position.height, n.point.x, n.point.y, [&](std::size_t x, std::size_t y) {
          const std::uint8_t there = position.board[x + y * position.width];
          // The board is read afresh for each neighbour, so a group touching the stone on two
          // sides is taken and counted once.
          if (there != 0 && there != stone)
            taken += go_collect_group(position.width, position.height, position.board, marks, budget,
                                      GoPoint{true, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)});
        });
        if (taken > 0) {
          (black ? position.black_taken : position.white_taken) += taken;
        } else {
          // Only a move that took nothing can be suicide, as a capture leaves an empty point
          // beside the stone. The stones lost count for the opponent.
          const std::uint32_t lost =
              go_collect_group(position.width, position.height, position.board, marks, budget, n.point);
          (black ? position.white_taken : position.black_taken) += lost;
        }
      }
      // A pass hands over the turn as well.
      position.black_to_move = !black;
    }
    // Comes last so that an explicit turn overrides the one that follows from the move.
    if (n.to_play <= 1) position.black_to_move = n.to_play == 1;
  }
  const GoNode& last = game.nodes[node];
  if (last.colour <= 1 && last.point.on_board) position.last_move = last.point;
  return position;
}

std::vector<std::uint32_t> go_node_board(const std::vector<GoNode>& nodes, std::uint32_t node) {
  // A parent index out of range is treated like a missing one.
  if (node >= nodes.size() || !nodes[node].parent || *nodes[node].parent >= nodes.size()) return {node};
  return nodes[*nodes[node].parent].children;
}

// Rows count from the bottom: on a board of height 19, x 3 and y 3 give "D16". The 25 letters just
// cover a width of 25, and wider boards use a column number starting at 1.
std::string go_point_label(std::uint8_t width, std::uint8_t height, std::uint8_t x, std::uint8_t y) {
  const std::string row = std::to_string(height > y ? height - y : 0);
  if (width < 26 && x < kColumnLetters.size()) return std::string(1, kColumnLetters[x]) + row;
  return std::to_string(x + 1) + "-" + row;
}

std::optional<Message> go_point_name(const GoGame& game, std::uint32_t node) {
  if (node >= game.nodes.size() || game.nodes[node].colour > 1) return std::nullopt;
  const GoNode& n = game.nodes[node];
  const std::string mark = n.colour == 1 ? "●" : "○";
  std::vector<MessageArg> args{{"n", std::to_string(n.move_number)}, {"mark", mark}};
  // A pass puts a nested message in the place of the point label.
  if (n.point.on_board) args.push_back({"point", go_point_label(game.summary.width, game.summary.height, n.point.x, n.point.y)});
  else args.push_back(message_arg("point", Message("go.pass")));
  return Message("go.move", std::move(args));
}

}  // namespace quendral

/*
 * Turns the move tree of a game into a flat list of entries and steps through that list.
 * Flattening uses its own stack of frames, one per open line, and places the alternatives to a
 * move right after it, before the line goes on. The stepping relies on that order and on paired
 * variation marks to skip side lines by counting.
 */
#include "core/chess/game_record.h"

#include "core/base/ascii_case.h"

namespace quendral::chess {

std::optional<std::string_view> GameRecord::tag(std::string_view name) const {
  // The first tag of that name wins; the view points into the record.
  for (const auto& [n, v] : tags)
    if (ascii_equal_any_case(n, name)) return std::string_view(v);
  return std::nullopt;
}

std::vector<FlatEntry> flatten_move_tree(const GameRecord& game) {
  struct Frame {
    std::optional<std::uint32_t> current;
    // Alternatives to `current`, held back until it has been emitted.
    std::vector<std::uint32_t> siblings;
    std::vector<std::uint32_t> pending;  // alternatives still to emit, in order
    std::size_t next_pending = 0;
    std::uint32_t depth = 0;
    bool number_needed = true;
  };
  std::vector<FlatEntry> out;
  if (!game.intro_comment.empty()) out.push_back(flat::Comment{game.intro_comment});
  std::vector<Frame> stack;
  if (!game.root_moves.empty()) {
    Frame root;
    root.current = game.root_moves.front();
    root.siblings.assign(game.root_moves.begin() + 1, game.root_moves.end());
    stack.push_back(std::move(root));
  }
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next_pending < f.pending.size()) {
      const std::uint32_t alternative = f.pending[f.next_pending++];
      // Set before the push below, which may move the stack's frames and leave `f` dangling.
      f.number_needed = true;
      const std::uint32_t depth = f.depth + 1;
      out.push_back(flat::VariationStart{depth});
      Frame inner;
      inner.current = alternative;
      inner.depth = depth;
      stack.push_back(std::move(inner));
      continue;
    }
    if (f.current) {
      const MoveNode& n = game.nodes[*f.current];
      if (!n.comment_before.empty()) {
        out.push_back(flat::Comment{n.comment_before});
        f.number_needed = true;
      }
      std::optional<std::string> label;
      // White's moves carry a number each time, Black's only at the start of a line or after a
      // comment or variation.
      if (n.white) label = std::to_string(n.move_number) + ".";
      else if (f.number_needed) label = std::to_string(n.move_number) + "\u2026";
      out.push_back(flat::Move{std::move(label), *f.current});
      f.number_needed = false;
      if (!n.comment_after.empty()) {
        out.push_back(flat::Comment{n.comment_after});
        f.number_needed = true;
      }
      // The order matters: the alternatives of the move just emitted are put aside before
      // `siblings` is refilled for its successor.
      f.pending = std::move(f.siblings);
      f.next_pending = 0;
      f.siblings.clear();
      if (!n.children.empty()) {
        f.current = n.children.front();
        f.siblings.assign(n.children.begin() + 1, n.children.end());
      } else {
        f.current.reset();
      }
      continue;
    }
    const std::uint32_t depth = f.depth;
    stack.pop_back();
    // The root line was not opened by a VariationStart, so it gets no end either.
    if (!stack.empty()) out.push_back(flat::VariationEnd{depth});
  }
  if (!game.result.empty()) out.push_back(flat::Result{game.result});
  return out;
}

// Gives the last entry belonging to the next move, with its comments and side lines. In move,
// move, comment, move, a step from 0 lands on 2, just before the following move.
std::size_t next_move_in_line(const std::vector<FlatEntry>& entries, std::size_t at) {
  const std::size_t e = at + 1;
  if (e >= entries.size()) return at;
  bool move_seen = false;
  std::uint32_t nesting = 0;
  const FlatEntry& first = entries[e];
  if (std::holds_alternative<flat::Result>(first)) return at;
  if (std::holds_alternative<flat::VariationEnd>(first)) return e;
  if (std::holds_alternative<flat::Move>(first)) move_seen = true;
  if (std::holds_alternative<flat::VariationStart>(first)) nesting = 1;
  for (std::size_t i = e + 1; i < entries.size(); ++i) {
    const FlatEntry& x = entries[i];
    if (std::holds_alternative<flat::Move>(x)) {
      if (nesting == 0 && move_seen) return i - 1;
      if (nesting == 0) move_seen = true;
    } else if (std::holds_alternative<flat::VariationStart>(x)) {
      ++nesting;
    } else if (std::holds_alternative<flat::VariationEnd>(x)) {
      // An end without a start seen here closes the line `at` is in; stopping on it lets the next
      // step go on in the outer line.
      if (nesting == 0) return i;
      --nesting;
    } else if (std::holds_alternative<flat::Result>(x)) {
      return i - 1;
    }
  }
  return entries.size() - 1;
}

}  // namespace quendral::chess

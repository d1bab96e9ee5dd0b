/*
 * Reads a draughts game in two passes over the same move text. The first only looks for a
 * main-line move to help settle the variant; the second plays each move on a board and hangs it in
 * the tree through MoveTreeBuilder. One board, or none, is kept for each node, so a variation can
 * resume from any earlier position. After a move that cannot be played, its successors have no
 * board and take side and number from their parent.
 */
#include "core/chess/pdn_game.h"

#include <charconv>

#include "core/base/ascii_case.h"
#include "core/chess/draughts_moves.h"
#include "core/chess/move_text_lexer.h"
#include "core/chess/move_tree_builder.h"
#include "core/chess/san.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

// The whole text must be a number that fits 32 bits, with one "+" allowed in front: "+12" gives
// 12, while "12a" or an overflow gives nothing.
std::optional<std::uint32_t> pdn_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Squares hold 0 for empty, 1 and 2 for a white man and king, 3 and 4 for black's. The two middle
// rows stay empty: on 8 by 8, squares 1 to 12 get 3 and 21 to 32 get 1; on 10 by 10, 1 to 20 and
// 31 to 50.
DraughtsBoard default_board(const DraughtsVariant& v) {
  DraughtsBoard board;
  board.variant = v;
  board.squares.assign(static_cast<std::size_t>(v.width) * v.height, 0);
  const unsigned half = v.width / 2u;
  const unsigned dark = static_cast<unsigned>(v.width) * v.height / 2;
  for (unsigned n = 1; n <= dark; ++n) {
    const unsigned row = (n - 1) / half;
    const auto index = draughts_square_index(v.width, v.height, std::to_string(n));
    if (!index) continue;
    if (static_cast<int>(row) <= v.height / 2 - 2) board.squares[*index] = 3;
    else if (row >= static_cast<unsigned>(v.height - v.height / 2 + 1)) board.squares[*index] = 1;
  }
  board.white_to_move = !v.black_first;
  return board;
}

// Reads fields parted by colons, as in "W:W31-50:BK4": the side to move, then each colour's
// pieces, with "K" before a king. Gives nothing when no piece lands on the board.
std::optional<DraughtsBoard> board_of_fen(std::string_view value, const DraughtsVariant& v) {
  value = trim_white_space(value);
  while (value.ends_with('.')) value.remove_suffix(1);
  DraughtsBoard board;
  board.variant = v;
  board.squares.assign(static_cast<std::size_t>(v.width) * v.height, 0);
  std::optional<bool> white_to_move;
  bool placed = false;
  const unsigned dark = static_cast<unsigned>(v.width) * v.height / 2;
  std::size_t field_number = 0;
  while (true) {
    const std::size_t colon = value.find(':');
    const std::string_view field = trim_white_space(value.substr(0, colon));
    // Only a one-letter first field names the side to move; "W31-50" in that place is already a
    // list of pieces.
    if (field_number == 0 && field.size() == 1) {
      white_to_move = !(field == "B" || field == "b");
    } else if (!field.empty() && (field.front() == 'W' || field.front() == 'w' || field.front() == 'B' ||
                                  field.front() == 'b')) {
      const bool white = field.front() == 'W' || field.front() == 'w';
      std::string_view items = field.substr(1);
      while (true) {
        const std::size_t comma = items.find(',');
        std::string_view item = trim_white_space(items.substr(0, comma));
        bool king = false;
        if (item.starts_with('K') || item.starts_with('k')) {
          king = true;
          item.remove_prefix(1);
        }
        const std::uint8_t code = white ? (king ? 2 : 1) : (king ? 4 : 3);
        const std::size_t dash = item.find('-');
        const auto a = pdn_number(trim_white_space(item.substr(0, dash)));
        // A single number is a range from itself to itself.
        const auto b = pdn_number(trim_white_space(dash == std::string_view::npos ? item : item.substr(dash + 1)));
        if (a && b) {
          // The 64-bit counter cannot wrap at the top of the 32-bit range, and the second bound
          // keeps an absurd range short: "1-4000000000" on 32 dark squares ends after 33 steps.
          for (std::uint64_t n = *a; n <= *b && n <= static_cast<std::uint64_t>(*a) + dark; ++n) {
            if (n == 0 || n > dark) continue;
            if (const auto index = draughts_square_index(v.width, v.height, std::to_string(n))) {
              board.squares[*index] = code;
              placed = true;
            }
          }
        } else if (const auto index = draughts_square_index(v.width, v.height, item)) {
          board.squares[*index] = code;
          placed = true;
        }
        if (comma == std::string_view::npos) break;
        items.remove_prefix(comma + 1);
      }
    }
    ++field_number;
    if (colon == std::string_view::npos) break;
    value.remove_prefix(colon + 1);
  }
  if (!placed) return std::nullopt;
  board.white_to_move = white_to_move.value_or(!v.black_first);
  return board;
}

}  // namespace

GameRecord parse_pdn(std::string_view text) {
  GameRecord record;
  text = read_tag_section(text, record.tags);

  // The first move at the top level tells the variant when no tag does.
  std::optional<std::string_view> first_move;
  {
    MoveTextLexer lexer{text};
    std::uint32_t depth = 0;
    // Moves inside variations are passed over here, and the search ends at the first one found at
    // the top level.
    for (MoveToken t = lex_move_text(lexer); t.kind != MoveToken::Kind::End && !first_move; t = lex_move_text(lexer)) {
      if (t.kind == MoveToken::Kind::VariationOpen) ++depth;
      else if (t.kind == MoveToken::Kind::VariationClose) depth = depth == 0 ? 0 : depth - 1;
      else if (t.kind == MoveToken::Kind::Word && depth == 0) {
        const WordReading w = read_draughts_word(t.text);
        if (w.kind == WordReading::Kind::Move) first_move = w.text;
      }
    }
  }
  const DraughtsVariant variant = detect_draughts_variant(record.tags, first_move);
  std::optional<DraughtsBoard> start;
  if (const auto fen = record.tag("FEN")) start = board_of_fen(*fen, variant);
  if (!start) start = default_board(variant);
  start->move_number = 1;
  record.start_fen = draughts_position_text(*start);

  // Must grow in step with record.nodes: each move pushes one board here and adds one node.
  std::vector<std::optional<DraughtsBoard>> boards;  // by node id
  std::optional<std::string> result;
  CaptureSearchState search;
  MoveTreeBuilder tree(record);
  MoveTextLexer lexer{text};
  for (MoveToken t = lex_move_text(lexer); t.kind != MoveToken::Kind::End; t = lex_move_text(lexer)) {
    if (tree.take(t)) continue;
    const WordReading w = read_draughts_word(t.text);
    if (w.kind == WordReading::Kind::Result) {
      // A result inside a variation is ignored, and a later one at the top level replaces an
      // earlier one.
      if (tree.depth() == 0) result = w.text == "\u00bd-\u00bd" ? "1/2-1/2" : std::string(w.text);
      continue;
    }
    if (w.kind != WordReading::Kind::Move) continue;
    if (record.nodes.size() >= MAX_GAME_NODES) break;
    const std::optional<std::uint32_t> current = tree.current();
    // Refers into `boards` without a copy, so it must not be used after the push_back below, which
    // may move the elements.
    const std::optional<DraughtsBoard>& before = current ? boards[*current] : start;
    MoveNode node;
    node.san = std::string(w.text);
    std::optional<PlayedDraughtsMove> played;
    if (before) {
      // `white` here marks the side that moves first in the variant, so it is true for black when
      // black begins.
      node.white = before->white_to_move != before->variant.black_first;
      node.move_number = before->move_number;
      played = resolve_draughts_move(*before, w.text, search);
    } else if (current) {
      const MoveNode& parent = record.nodes[*current];
      node.white = !parent.white;
      // Without a board the sides simply alternate: after the second side's move 12 comes the
      // first side's move 13.
      node.move_number = parent.move_number + (node.white ? 1 : 0);
    }
    if (played) {
      node.fen_after = draughts_position_text(played->board);
      node.from_square = played->from;
      node.to_square = played->to;
    } else if (before && !record.error_note) {
      record.error_note = std::to_string(node.move_number) + (node.white ? "." : "\u2026") + node.san;
    }
    if (w.glyph) node.nags.push_back(*w.glyph);
    // The board is moved away only now, after its position text and squares have gone into the
    // node.
    boards.push_back(played ? std::optional<DraughtsBoard>(std::move(played->board)) : std::nullopt);
    tree.add(std::move(node));
  }
  // A result in the move text wins over the Result tag, and "*" stands when there is neither.
  if (result) record.result = *result;
  else record.result = std::string(record.tag("Result").value_or("*"));
  return record;
}

}  // namespace quendral::chess

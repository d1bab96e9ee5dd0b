/*
 * Turns the text of one xiangqi game into a record by playing its moves from the start position.
 * After the tags, tokens the tree does not take itself are read as results or moves, and a move is
 * resolved against the position its parent node left. A move that cannot be resolved is still
 * added to the tree, but without squares or a position.
 */
#include "core/chess/xiangqi_game.h"

#include "core/chess/move_text_lexer.h"
#include "core/chess/move_tree_builder.h"
#include "core/games/xiangqi_records.h"
#include "core/games/xiangqi_wxf.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

constexpr const char* kXiangqiStart = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w - - 0 1";

// An empty point also answers false, so callers test for '\0' first.
bool is_red_point(char c) { return c >= 'A' && c <= 'Z'; }

std::optional<XiangqiMoveSquares> resolve_xiangqi_move(const XiangqiPosition& position, std::string_view move) {
  std::string bare(move);
  // Dashes are dropped for the coordinate test alone, so "H2-E2" reads as h2e2; the other two
  // readers get the move with its dashes, which can carry meaning there.
  std::erase(bare, '-');
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (bare.size() == 4 && lower(bare[0]) >= 'a' && lower(bare[0]) <= 'i' && bare[1] >= '0' && bare[1] <= '9' &&
      lower(bare[2]) >= 'a' && lower(bare[2]) <= 'i' && bare[3] >= '0' && bare[3] <= '9') {
    // Points run row by row from a9 at 0 to i0 at 89: h2 is 7 + 9 × 7 = 70 and e2 is 4 + 9 × 7 =
    // 67.
    const auto from = static_cast<std::uint8_t>((lower(bare[0]) - 'a') + 9 * (9 - (bare[1] - '0')));
    const auto to = static_cast<std::uint8_t>((lower(bare[2]) - 'a') + 9 * (9 - (bare[3] - '0')));
    const char piece = position.points[from];
    if (piece == '\0' || is_red_point(piece) != position.red_to_move || from == to) return std::nullopt;
    const char there = position.points[to];
    if (there != '\0' && is_red_point(there) == position.red_to_move) return std::nullopt;
    return XiangqiMoveSquares{from, to};
  }
  if (const auto wxf = parse_chinese_move(move)) return resolve_xiangqi_wxf(position, *wxf);
  return resolve_xiangqi_wxf(position, move);
}

}  // namespace

GameRecord read_xiangqi_game(std::string_view text) {
  GameRecord record;
  text = read_tag_section(text, record.tags);
  std::optional<XiangqiPosition> start;
  if (const auto fen = record.tag("FEN")) start = parse_xiangqi_fen(*fen);
  // Also reached when the FEN tag cannot be parsed, so `start` is set from here on.
  if (!start) start = parse_xiangqi_fen(kXiangqiStart);
  record.start_fen = xiangqi_fen_text(*start);

  // Gets one entry for each node added, in the same order, or the ids would no longer match. An
  // empty entry marks a move that was not played, and moves that follow it stay text as well.
  std::vector<std::optional<XiangqiPosition>> positions;  // by node id
  std::optional<std::string> result;
  MoveTreeBuilder tree(record);
  MoveTextLexer lexer{text};
  for (MoveToken t = lex_move_text(lexer); t.kind != MoveToken::Kind::End; t = lex_move_text(lexer)) {
    if (tree.take(t)) continue;
    const XiangqiToken token = read_xiangqi_token(t.text);
    if (token.kind == XiangqiToken::Kind::Result) {
      // A result inside a variation is passed over; of several on the main line the last one
      // counts, ahead of the Result tag.
      if (tree.depth() == 0) result = token.text == "\u00bd-\u00bd" ? "1/2-1/2" : std::string(token.text);
      continue;
    }
    if (token.kind != XiangqiToken::Kind::Move) continue;
    if (record.nodes.size() >= MAX_GAME_NODES) break;
    const std::optional<std::uint32_t> current = tree.current();
    const std::optional<XiangqiPosition> before = current ? positions[*current] : start;
    MoveNode node;
    node.san = token.text == "Z0" ? "--" : std::string(token.text);
    std::optional<XiangqiPosition> after;
    if (before) {
      node.white = before->red_to_move;
      node.move_number = before->move_number;
      if (const auto squares = resolve_xiangqi_move(*before, token.text)) {
        after = *before;
        after->points[squares->to] = after->points[squares->from];
        after->points[squares->from] = '\0';
        // The number goes up after black's move: red 12, black 12, red 13.
        if (!before->red_to_move) ++after->move_number;
        after->red_to_move = !before->red_to_move;
        node.from_square = squares->from;
        node.to_square = squares->to;
        node.fen_after = xiangqi_fen_text(*after);
      } else if (!record.error_note) {
        record.error_note = std::to_string(node.move_number) + (node.white ? "." : "\u2026") + node.san;
      }
    } else if (current) {
      // Without a position, side and number follow from the parent: after red's 12 comes black's
      // 12, after black's 12 comes red's 13.
      const MoveNode& parent = record.nodes[*current];
      node.white = !parent.white;
      node.move_number = parent.move_number + (parent.white ? 0 : 1);
    }
    if (token.glyph) node.nags.push_back(*token.glyph);
    positions.push_back(std::move(after));
    tree.add(std::move(node));
  }
  if (result) record.result = *result;
  else record.result = std::string(record.tag("Result").value_or("*"));
  return record;
}

}  // namespace quendral::chess

#pragma once
// One game as every record reader delivers it: tags in file order, the start
// position as text, the tree of moves (the first child of a node continues
// its line, the others are variations) with comments, glyphs and board
// marks, the result, and a note on the first move that could not be read or
// played. Also the flat list of a game that the board view walks, and the
// header fields the game lists and summaries collect per game.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quendral::chess {

inline constexpr const char* STANDARD_START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
inline constexpr std::size_t MAX_GAME_NODES = 50000;
inline constexpr std::uint32_t MAX_VARIATION_DEPTH = 64;
inline constexpr std::size_t MAX_MARKS = 256;

// An arrow from `from` to `to`, or a highlighted square when they are equal.
struct BoardMark {
  char colour = 'G';  // 'R', 'G', 'B' or 'Y'
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  bool operator==(const BoardMark&) const = default;
};

struct MoveNode {
  std::string san;  // as written, without number and glued glyphs; a null move is "--"
  std::vector<std::uint32_t> children;
  std::vector<std::uint8_t> nags;
  std::string comment_before;
  std::string comment_after;
  std::vector<BoardMark> marks;
  std::optional<std::string> fen_after;  // none when the move was not played
  // The Polyglot key of the position after the move, when the reader that
  // played the move kept it (so that the positions index need not read the
  // text back). A PGN game read for its keys alone has it without
  // `fen_after`.
  std::optional<std::uint64_t> key_after;
  std::optional<std::uint32_t> parent;
  std::uint32_t move_number = 1;
  std::uint32_t depth = 0;
  std::optional<std::uint8_t> from_square;  // castling: the king's own move
  std::optional<std::uint8_t> to_square;
  bool white = true;
};

struct GameRecord {
  std::vector<std::pair<std::string, std::string>> tags;
  std::string start_fen = STANDARD_START_FEN;
  std::string intro_comment;
  std::vector<BoardMark> start_marks;
  std::vector<MoveNode> nodes;
  std::vector<std::uint32_t> root_moves;
  std::string result;
  std::optional<std::string> error_note;

  // The value of the first tag of that name, ASCII letters in any case.
  std::optional<std::string_view> tag(std::string_view name) const;
};

namespace flat {
struct Move {
  std::optional<std::string> number_label;  // "12." or "12…"
  std::uint32_t node = 0;
  bool operator==(const Move&) const = default;
};
struct Comment {
  std::string text;
  bool operator==(const Comment&) const = default;
};
struct VariationStart {
  std::uint32_t depth = 1;
  bool operator==(const VariationStart&) const = default;
};
struct VariationEnd {
  std::uint32_t depth = 1;
  bool operator==(const VariationEnd&) const = default;
};
struct Result {
  std::string text;
  bool operator==(const Result&) const = default;
};
}  // namespace flat

using FlatEntry = std::variant<flat::Move, flat::Comment, flat::VariationStart, flat::VariationEnd, flat::Result>;

// The game in reading order.
std::vector<FlatEntry> flatten_move_tree(const GameRecord& game);

// The last index of the span of the next move in the same line as the entry
// at `at`; `at` itself when the line has no further move.
std::size_t next_move_in_line(const std::vector<FlatEntry>& entries, std::size_t at);

// The header of one game as game lists and summaries collect it.
struct GameRowFields {
  std::string white, black, white_elo, black_elo, result, date, event, site, eco, opening, variation;
  std::vector<std::string> first_moves;  // at most 24 main-line moves as written
  std::uint64_t position = 0;            // byte offset in a text file, or game number
  std::uint64_t length = 0;
  std::uint32_t plies = 0;
  std::uint8_t kind = 0;
};

inline constexpr std::size_t FIRST_MOVES_KEPT = 24;

}  // namespace quendral::chess

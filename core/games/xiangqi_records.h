#pragma once
// Xiangqi positions and their FEN text, and DhtmlXQ web pages (the blocks
// of an embedded board widget) turned into one PGN-like game text with
// coordinate moves, comments and variations.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

struct XiangqiPosition {
  // File x (0..8, left to right) and rank y (0..9, top down) at x + 9·y;
  // '\0' for an empty point, upper case red, lower case black.
  std::array<char, 90> points{};
  std::uint32_t move_number = 1;
  bool red_to_move = true;
};

std::optional<XiangqiPosition> parse_xiangqi_fen(std::string_view text);
// The board field and the side ("w" or "b"), nothing more.
std::string xiangqi_fen_text(const XiangqiPosition& position);

// Never fails: a page without blocks gives the start position, no moves and
// "*".
std::string parse_dhtmlxq(std::string_view page);

// One token of xiangqi move text: a result, a move (coordinate, WXF or
// Chinese form; its number and glued glyph taken off) or neither.
struct XiangqiToken {
  enum class Kind : std::uint8_t { Result, Move, Other };
  Kind kind = Kind::Other;
  std::string_view text;
  std::optional<std::uint8_t> glyph;
};
XiangqiToken read_xiangqi_token(std::string_view token);

// A move in Chinese characters as four WXF characters ("炮二平五" is
// "C2.5", "前车进一" is "R++1"), or none.
std::optional<std::string> parse_chinese_move(std::string_view text);

}  // namespace quendral

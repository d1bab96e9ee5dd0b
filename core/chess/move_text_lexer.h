#pragma once
// Cuts the move text of the PGN family (chess, draughts, bridge, xiangqi)
// into tokens, one per call: words, comments in braces or after ";",
// parentheses and "$n" glyphs. Tokens are slices of the caller's text; a
// brace comment left open at the end of a line continues on the next line
// when the caller carries `in_comment` over.

#include <cstdint>
#include <string_view>

namespace quendral::chess {

struct MoveTextLexer {
  std::string_view rest;
  bool in_comment = false;
  bool at_line_start = true;
};

struct MoveToken {
  enum class Kind : std::uint8_t { Word, Comment, VariationOpen, VariationClose, Glyph, End };
  Kind kind = Kind::End;
  std::string_view text;  // Word and Comment
  std::uint8_t glyph = 0;
};

MoveToken lex_move_text(MoveTextLexer& lexer);

}  // namespace quendral::chess

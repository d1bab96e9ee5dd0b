#pragma once
// Move words and Standard Algebraic Notation: what one word of move text is
// (a result, a move with its number and glued glyph taken off, or neither),
// the legal move a SAN text names (long algebraic forms and castling with
// O, 0 or o accepted), and the SAN text of a legal move.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/chess/position.h"

namespace quendral::chess {

struct WordReading {
  enum class Kind : std::uint8_t { Move, Result, Nothing };
  Kind kind = Kind::Nothing;
  std::string_view text;              // the move part, or the whole result word
  std::optional<std::uint8_t> glyph;  // "!" 1, "?" 2, "!!" 3, "??" 4, "!?" 5, "?!" 6
};

WordReading read_chess_word(std::string_view word);
// Whether the word is the "e.p." (or "e.p") that many files write after an
// en passant capture: a remark on the move before, not a move.
bool is_en_passant_remark(std::string_view word);
WordReading read_draughts_word(std::string_view word);

// The one legal move the text names, in the position's own form (castling as
// the king onto its rook); none when it names none or several.
std::optional<Move> parse_san(const Position& position, std::string_view text);

// The SAN text of a legal move of the position.
std::string san_of_move(const Position& position, const Move& move);

}  // namespace quendral::chess

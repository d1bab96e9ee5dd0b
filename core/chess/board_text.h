#pragma once
// Small texts of the chess board views: the square colours a theme gives
// the board, a move's annotation codes as marks and symbols, and a move's
// piece letters written as figurines or in the letters of a language.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral::chess {

// The theme's colours the board takes its hue from, in order: the panel's
// background, the cursor's background, the accent's background and
// foreground (texts such as "#0000aa"; anything else is passed over).
using ThemeHueCandidates = std::array<std::string, 4>;

// Light and dark squares as "#rrggbb": "green" and "brown" are fixed pairs,
// any other board name takes its hue from the theme.
std::pair<std::string, std::string> board_colours(const ThemeHueCandidates& theme, std::string_view board);

struct MoveMarks {
  std::string marks;    // "!?", "??" … run together
  std::string symbols;  // the other annotation symbols, one space apart
};
MoveMarks expand_move_marks(const std::vector<std::uint8_t>& nags);

// King, queen, rook, bishop and knight as shown.
using PieceTexts = std::array<std::string, 5>;
PieceTexts figurine_piece_texts();
// The words of a language's letters text ("K D T L S"); a missing word
// keeps the English letter.
PieceTexts piece_texts_from_words(std::string_view words);

// A SAN move with its piece letters replaced by `texts`; a leading "P" is
// dropped.
std::string localise_piece_letters(std::string_view san, const PieceTexts& texts);

}  // namespace quendral::chess

// The board's square colours from a theme, a move's annotation marks, piece
// letters in figurines or a language's letters, and the texts of a played
// move (SAN, UCI with castling as the king's own move).

#include "core/chess/board_text.h"

#include <gtest/gtest.h>

#include "core/chess/played_move.h"
#include "core/chess/position_keys.h"
#include "core/chess/san.h"

namespace quendral::chess {
namespace {

TEST(BoardColours, FixedPairsAndThemeHue) {
  using Pair = std::pair<std::string, std::string>;
  const ThemeHueCandidates blue{"#0000aa", "", "", ""};
  EXPECT_EQ(board_colours(blue, "theme"), (Pair{"#bebee4", "#3b3bab"}));
  EXPECT_EQ(board_colours(blue, "green"), (Pair{"#eeeed2", "#769656"}));
  EXPECT_EQ(board_colours(blue, "brown"), (Pair{"#f0d9b5", "#b58863"}));
  // "Green" is no fixed name: the theme decides.
  EXPECT_EQ(board_colours(blue, "Green"), (Pair{"#bebee4", "#3b3bab"}));
  // Named colours, greys and pale colours are passed over for the next
  // candidate; with none left the default hue stays.
  const ThemeHueCandidates none{"blue", "#808080", "#a09890", "#ABC"};
  EXPECT_EQ(board_colours(none, "theme"), (Pair{"#d9d1c9", "#8b735b"}));
  const ThemeHueCandidates later{"navy", "#808080", "#0000AA", ""};
  EXPECT_EQ(board_colours(later, ""), (Pair{"#bebee4", "#3b3bab"}));
}

TEST(MoveMarks, MarksRunTogetherSymbolsSpaced) {
  const MoveMarks m = expand_move_marks({5, 16, 1, 146});
  EXPECT_EQ(m.marks, "!?!");
  EXPECT_EQ(m.symbols, "± N");
  EXPECT_EQ(expand_move_marks({8, 18, 255}).symbols, "$8 +− $255");
  EXPECT_EQ(expand_move_marks({}).marks, "");
}

TEST(PieceLetters, FigurinesAndLanguageLetters) {
  const PieceTexts figurines = figurine_piece_texts();
  EXPECT_EQ(localise_piece_letters("Nf3", figurines), "♘f3");
  EXPECT_EQ(localise_piece_letters("exd8=Q+", figurines), "exd8=♕+");
  EXPECT_EQ(localise_piece_letters("Pe4", figurines), "e4");
  EXPECT_EQ(localise_piece_letters("O-O", figurines), "O-O");
  EXPECT_EQ(localise_piece_letters("", figurines), "");
  const PieceTexts german = piece_texts_from_words("K D T L S");
  EXPECT_EQ(localise_piece_letters("Bxf7+", german), "Lxf7+");
  // Missing words keep the English letters; extra words are ignored.
  EXPECT_EQ(piece_texts_from_words(" R D"), (PieceTexts{"R", "D", "R", "B", "N"}));
  EXPECT_EQ(piece_texts_from_words("a b c d e f")[4], "e");
}

TEST(PlayedMoves, UciSanAndSquares) {
  const auto play = [](const char* fen, const char* san) {
    const auto position = parse_fen(fen);
    EXPECT_TRUE(position) << fen;
    const auto move = parse_san(*position, san);
    EXPECT_TRUE(move) << san;
    return describe_move(*position, *move);
  };
  const PlayedMove short_castle = play("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O");
  EXPECT_EQ(short_castle.uci, "e1g1");
  EXPECT_EQ(short_castle.to, 6);
  EXPECT_EQ(play("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 12", "O-O-O").uci, "e8c8");
  const PlayedMove promotion = play("8/4P3/8/8/8/8/k7/7K w - - 0 1", "e8=N");
  EXPECT_EQ(promotion.uci, "e7e8n");
  EXPECT_EQ(promotion.promotion, 'n');
  const PlayedMove black = play("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 12", "e5");
  EXPECT_EQ(black.number, 12);
  EXPECT_FALSE(black.white);
  EXPECT_EQ(black.san, "e5");
  EXPECT_EQ(black.fen_after, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 13");
}

}  // namespace
}  // namespace quendral::chess

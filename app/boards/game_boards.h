#pragma once
// The boards of the games that are not chess: a draughts board of any size
// with its square numbers, the xiangqi grid with its river and palaces, the
// shogi board with the pieces in hand, and the bridge table. Each gives its
// lines and its width; `draw_board` puts them beside the side panel.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/boards/board_draw.h"
#include "app/term/board_pictures.h"

namespace quendral {

struct DrawnBoard {
  std::vector<term::Line> lines;
  std::uint16_t width = 0;
  // In the pictures mode, one picture a piece, placed from the board's top
  // left corner.
  std::vector<PicturePlacement> pictures;
};

// The board of the view's game when it is not chess; none for chess.
std::optional<DrawnBoard> draw_game_board(const BoardView& view, const BoardStyles& styles, std::uint16_t width,
                                          std::uint16_t height);

// Squares of `rows` × `columns` in an area: their size and mode, and the
// board's width (no labels).
BoardLayout draughts_board_layout(GlyphLevel level, std::size_t rows, std::size_t columns, std::uint16_t width,
                                  std::uint16_t height);
DrawnBoard draw_draughts_board(const BoardView& view, const BoardStyles& styles, std::uint16_t width,
                               std::uint16_t height);

// Points of 2c + 1 columns by c rows, or letters (two columns a point).
BoardLayout xiangqi_board_layout(GlyphLevel level, std::uint16_t width, std::uint16_t height);
// The nine file numbers of one edge, two columns each: the digits 1 to 9 or
// the numerals 九 to 一, reversed when the board is flipped.
std::string xiangqi_file_row(const BoardView& view, bool chinese_numerals);
// The same numbers each centred in a cell of `cell_width` columns.
term::Line xiangqi_file_line(const BoardView& view, std::uint16_t cell_width, term::Style style,
                             bool chinese_numerals);
DrawnBoard draw_xiangqi_board(const BoardView& view, const BoardStyles& styles, std::uint16_t width,
                              std::uint16_t height);

// Points of 2c × c, or letters (three columns a point).
BoardLayout shogi_board_layout(GlyphLevel level, std::uint16_t width, std::uint16_t height);
// "Sente in hand: 飛 歩18" for side 0, the Gote line for side 1; the counts
// are in the order rook, bishop, gold, silver, knight, lance, pawn.
std::string shogi_hand_text(const std::array<std::array<std::uint8_t, 7>, 2>& hands, std::uint8_t side);
DrawnBoard draw_shogi_board(const BoardView& view, const BoardStyles& styles, std::uint16_t width,
                            std::uint16_t height);

DrawnBoard draw_bridge_table(const BoardView& view, const BoardStyles& styles);

}  // namespace quendral

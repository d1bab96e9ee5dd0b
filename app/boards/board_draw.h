#pragma once
// Drawing the chess board of the board view: the layout of its squares for
// the area and glyph level, the squares with their pieces (block mosaics,
// or one figurine a square), and the lines under it; the side panel is
// drawn beside it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/boards/board_view.h"
#include "app/term/buffer.h"
#include "app/term/text.h"

namespace quendral {

struct Theme;

// The styles every part of the view draws with, from the theme's dialog,
// hidden and dialog_input roles.
struct BoardStyles {
  term::Style title;      // dialog colours, bold
  term::Style label;      // hidden's foreground on dialog's background
  term::Style normal;     // dialog colours
  term::Style highlight;  // dialog_input colours
};
BoardStyles board_styles(const Theme& theme);

enum class BoardMode : std::uint8_t { Pictures, Mosaic, Letters };

struct BoardLayout {
  BoardMode mode = BoardMode::Letters;
  std::uint16_t square_width = 3;
  std::uint16_t square_height = 1;
  std::uint16_t board_width = 26;  // eight squares and the rank numbers
};
BoardLayout chess_board_layout(GlyphLevel level, std::uint16_t width, std::uint16_t height);

// What one square shows.
struct PieceSpec {
  std::string figurine;
  term::Color figurine_colour;
  std::optional<char> letter;  // none: an empty square
};

// One square with its piece as `rows` lines of `cols` cells: a mosaic from
// the piece's raster at levels 0 to 3 when there is one, else the figurine
// in the middle line.
std::vector<term::Line> piece_picture_lines(GlyphLevel level, std::span<const std::uint8_t> raster,
                                            const PieceSpec& piece, std::uint16_t cols, std::uint16_t rows,
                                            term::Color square_colour);

// The colour a mosaic pixel value draws on `square`: 1 light ink, 2 dark
// ink, 0 the square itself.
term::Color mosaic_ink(std::uint8_t value, term::Color square);
// The colour of a square or arrow marked in a comment: 'G', 'R', 'Y' or
// 'B'.
term::Color mark_colour(char letter);
// A square or point of the last move: its colour mixed with a warm yellow
// (RGB colours only).
term::Color mix_highlight(term::Color c);

// The second word of a position text (whose move it is), or "".
std::string_view second_word(std::string_view text);

// The board of the view's game, and the side panel beside it.
void draw_board(const BoardView& view, term::Buffer& buffer, const Theme& theme, term::Rect area);

}  // namespace quendral

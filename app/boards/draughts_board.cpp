// A draughts board of whatever size the position has: squares in the board
// colours, men and kings drawn from their pictures (or one figurine a
// square), the number of every empty playable square, and whose move it is.

#include <algorithm>

#include "app/boards/game_boards.h"
#include "core/chess/draughts_board.h"
#include "core/i18n/tr.h"
#include "core/pictures/piece_atlas.h"

namespace quendral {

namespace {

constexpr std::size_t kMostRows = 12;

// Collects rows until one does not read or the cap is reached, so the list can be empty. Rows can
// also differ in length; the drawing takes the widest as the board's width and treats what a
// shorter row lacks as empty squares.
std::vector<std::vector<char>> draughts_rows(std::string_view position) {
  std::vector<std::vector<char>> rows;
  chess::DraughtsRowReader reader(position);
  while (rows.size() < kMostRows) {
    auto row = chess::parse_draughts_position(reader);
    if (!row) break;
    rows.push_back(std::move(*row));
  }
  return rows;
}

// The least square side each mode draws; none for figurines.
int least_square(BoardMode mode, GlyphLevel level) {
  if (mode == BoardMode::Pictures) return 2;
  if (level == GlyphLevel::Halves) return 3;
  if (is_mosaic_level(level)) return 2;
  // Beyond any side the layout can reach: widths are 16-bit and halved, so a side stays below
  // 32768 and this level falls through to letters.
  return 1 << 15;
}

}  // namespace

BoardLayout draughts_board_layout(GlyphLevel level, std::size_t rows, std::size_t columns, std::uint16_t width,
                                  std::uint16_t height) {
  const int R = static_cast<int>(std::max<std::size_t>(rows, 1));
  const int M = static_cast<int>(std::max<std::size_t>(columns, 1));
  const int w = width, h = height;
  // Leaves 40 columns beside the board, or two fifths of the width where that is less: at 80
  // columns the board may use 48, not 40.
  const int W = std::max(w - 40, 3 * w / 5);
  // Squares are 2s columns by s lines, since a terminal cell is about twice as high as wide; one
  // line is kept for whose move it is. For 10 × 10 squares in 80 × 24, 23 / 10 and 48 / 10 / 2
  // both give 2: enough for pictures, while halves need 3 and go to letters.
  const int s = std::min(std::max(h - 1, 0) / R, (W / M) / 2);
  const BoardMode mode = level == GlyphLevel::Pictures || level == GlyphLevel::Reserved ? BoardMode::Pictures
                         : is_mosaic_level(level)                                      ? BoardMode::Mosaic
                                                                                       : BoardMode::Letters;
  BoardLayout layout;
  if (mode != BoardMode::Letters && s >= least_square(mode, level)) {
    layout.mode = mode;
    layout.square_width = static_cast<std::uint16_t>(2 * s);
    layout.square_height = static_cast<std::uint16_t>(s);
  } else {
    layout.mode = BoardMode::Letters;
    // An area with fewer lines than rows still gets a side of 1, so the board can come out taller
    // than the area.
    const int side = h - 1 >= R ? std::max(1, std::min((h - 1) / R, 2)) : 1;
    int square_width = 2 * side + 1;
    // Two-line squares are 5 columns wide, or 3 when five would not fit: 10 squares would need 50
    // of the 48 columns above.
    if (side == 2 && 5 * M > W) square_width = 3;
    layout.square_width = static_cast<std::uint16_t>(square_width);
    layout.square_height = static_cast<std::uint16_t>(side);
  }
  layout.board_width = static_cast<std::uint16_t>(std::min(layout.square_width * M, 0xFFFF));
  return layout;
}

DrawnBoard draw_draughts_board(const BoardView& view, const BoardStyles& styles, std::uint16_t width,
                               std::uint16_t height) {
  const auto shown = shown_position(view);
  const std::string position = shown ? shown->fen : std::string();
  std::vector<std::vector<char>> rows = draughts_rows(position);
  std::size_t columns = 1;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  // With no rows the board is one empty square: the loops index rows up to R, and columns already
  // starts at 1.
  if (rows.empty()) rows.emplace_back();
  const std::size_t R = rows.size(), M = columns;

  const BoardLayout layout = draughts_board_layout(view.pictures, R, M, width, height);
  // Pictures are drawn as mosaics at the halves level here.
  const GlyphLevel level = layout.mode == BoardMode::Letters  ? GlyphLevel::Figurines
                           : layout.mode == BoardMode::Pictures ? GlyphLevel::Halves
                                                                : view.pictures;
  const term::Color light = layout.mode == BoardMode::Letters ? view.square_colours[0] : view.square_colours[2];
  const term::Color dark = layout.mode == BoardMode::Letters ? view.square_colours[1] : view.square_colours[3];
  const term::Color number_ink = styles.label.fg && styles.label.fg->kind != term::Color::Kind::Reset
                                     ? *styles.label.fg
                                     : term::Color::named(term::NamedColor::Gray);
  const std::optional<LastMoveMark> mark = shown ? shown->mark : std::nullopt;

  DrawnBoard out;
  out.width = layout.board_width;
  const PieceAtlas& atlas = draughts_piece_atlas();
  for (std::size_t shown_row = 0; shown_row < R; ++shown_row) {
    // Flipping changes where a square is drawn, not its own row and column, so its colour, mark
    // and number stay with it.
    const std::size_t row = view.flipped ? R - 1 - shown_row : shown_row;
    std::vector<term::Line> lines(layout.square_height);
    for (std::size_t shown_column = 0; shown_column < M; ++shown_column) {
      const std::size_t column = view.flipped ? M - 1 - shown_column : shown_column;
      const bool dark_square = (row + column) % 2 == 1;
      term::Color colour = dark_square ? dark : light;
      // The mark counts all squares of the board from 0, light ones included, unlike the printed
      // number.
      const std::size_t index = row * M + column;
      if (mark && (mark->from == index || mark->to == index)) colour = mix_highlight(colour);
      const char letter = column < rows[row].size() ? rows[row][column] : '\0';
      PieceSpec spec;
      if (letter) {
        spec.letter = letter;
        spec.figurine = letter == 'K' || letter == 'k' ? "♚" : "●";
        spec.figurine_colour =
            letter >= 'A' && letter <= 'Z' ? term::Color::rgb(255, 255, 255) : term::Color::rgb(0, 0, 0);
      }
      // Placed by the shown row and column, in cells from the board's corner. The square also gets
      // its mosaic lines below.
      if (letter && layout.mode == BoardMode::Pictures)
        out.pictures.push_back({.svg = draughts_piece_svg(letter),
                                .x = static_cast<std::uint16_t>(shown_column * layout.square_width),
                                .y = static_cast<std::uint16_t>(shown_row * layout.square_height),
                                .columns = layout.square_width,
                                .rows = layout.square_height,
                                .background = colour});
      const auto raster = letter ? atlas_raster(atlas, letter) : std::span<const std::uint8_t>();
      auto square = piece_picture_lines(level, raster, spec, layout.square_width, layout.square_height, colour);
      if (!letter && dark_square && !square.empty()) {
        // Counts the dark squares row by row from 1. On 10 × 10, row 0 column 1 gives 0 + 0 + 1 =
        // 1, row 1 column 0 gives 5 + 0 + 1 = 6, and row 9 column 8 gives 45 + 4 + 1 = 50.
        std::string number = std::to_string(row * (M / 2) + column / 2 + 1);
        // Padded so the square's colour fills its whole first line; a number wider than the square
        // is cut below.
        number.resize(std::max<std::size_t>(number.size(), layout.square_width), ' ');
        term::Style label;
        label.bg = colour;
        label.with_fg(number_ink);
        square[0] = term::Line(number.substr(0, layout.square_width), label);
      }
      for (std::size_t r = 0; r < square.size(); ++r)
        for (auto& span : square[r].spans) lines[r].spans.push_back(std::move(span));
    }
    for (auto& line : lines) out.lines.push_back(std::move(line));
  }
  // Any other second word, or none, counts as White to move.
  const bool black = second_word(position) == "b";
  out.lines.emplace_back(tr(black ? "chess.black_to_move" : "chess.white_to_move"), styles.label);
  return out;
}

}  // namespace quendral

// The xiangqi board: nine files by ten ranks of points on lines, the river
// between the fifth and sixth rank, the palaces with their crossings, the
// pieces as Chinese characters or discs with the character, a line of file
// numbers above and below, and whose move it is.

#include <algorithm>
#include <array>

#include "app/boards/game_boards.h"
#include "app/boards/piece_grid.h"
#include "app/ui/text_fit.h"
#include "core/games/xiangqi_records.h"
#include "core/i18n/tr.h"
#include "core/pictures/piece_atlas.h"

namespace quendral {

namespace {

constexpr term::Color kGrid = term::Color::rgb(70, 50, 30);
constexpr term::Color kRedPiece = term::Color::rgb(200, 20, 30);
constexpr term::Color kBlackPiece = term::Color::rgb(0, 0, 0);
// Runs from nine down to one, the opposite way to the digits, because each side counts its files
// from its own right hand.
constexpr std::array<const char*, 9> kNumerals{"九", "八", "七", "六", "五", "四", "三", "二", "一"};

// Gives the labels from left to right as shown. Upright, the digits run 1 to 9 and the numerals 九
// to 一; turning the board reverses either set.
std::vector<std::string> file_numbers(bool flipped, bool chinese_numerals) {
  std::vector<std::string> numbers;
  for (int i = 0; i < 9; ++i) numbers.push_back(chinese_numerals ? kNumerals[i] : std::to_string(i + 1));
  if (flipped) std::reverse(numbers.begin(), numbers.end());
  return numbers;
}

// Upper case is red and lower case black, and the two sides use different characters for the same
// piece. A letter without a case of its own is drawn as a soldier.
std::string xiangqi_character(char letter) {
  const bool red = letter >= 'A' && letter <= 'Z';
  // Setting bit 0x20 makes an ASCII letter lower case, so one case serves both colours.
  switch (letter | 0x20) {
    case 'a': return red ? "仕" : "士";
    case 'b': return red ? "相" : "象";
    case 'c': return red ? "炮" : "砲";
    case 'k': return red ? "帥" : "將";
    case 'n': return red ? "傌" : "馬";
    case 'r': return red ? "俥" : "車";
    default: return red ? "兵" : "卒";
  }
}

// Turning the board maps rank 1 to 8 and leaves file 4 in place, so this holds for shown
// coordinates either way up.
bool palace_centre(int rank, int file) { return file == 4 && (rank == 1 || rank == 8); }

// The grid glyph of a point in the letters mode, by its place on the shown
// board (the board is the same either way up).
const char* letters_glyph(int rank, int file) {
  if (rank == 0) return file == 0 ? "┌" : file == 8 ? "┐" : "┬";
  if (rank == 9) return file == 0 ? "└" : file == 8 ? "┘" : "┴";
  // The side files are tested before ranks 4 and 5, since their lines run on across the river
  // while the inner ones stop there.
  if (file == 0) return "├";
  if (file == 8) return "┤";
  if (rank == 4) return "┴";
  if (rank == 5) return "┬";
  if (palace_centre(rank, file)) return "╳";
  return "┼";
}

// One bit for each direction in which a grid line leaves a point, so that they can be combined
// into a mask.
enum : unsigned { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };

// Starts with all four directions and removes those that leave the board or enter the river from
// an inner file. Rank 4, file 3 loses kDown and gives 1 + 4 + 8 = 13, drawn as "┴"; rank 4, file 0
// loses only kLeft and keeps its line over the river.
unsigned point_lines(int rank, int file) {
  const bool edge = file == 0 || file == 8;
  unsigned lines = kUp | kDown | kLeft | kRight;
  if (rank == 0 || (rank == 5 && !edge)) lines &= ~kUp;
  if (rank == 9 || (rank == 4 && !edge)) lines &= ~kDown;
  if (file == 0) lines &= ~kLeft;
  if (file == 8) lines &= ~kRight;
  return lines;
}

const char* point_glyph(int rank, int file) {
  // Tested first, because a palace centre has lines on all four sides and would otherwise come out
  // as "┼".
  if (palace_centre(rank, file)) return "╳";
  switch (point_lines(rank, file)) {
    case kUp | kLeft: return "┘";
    case kDown | kLeft: return "┐";
    case kUp | kDown | kLeft: return "┤";
    case kUp | kRight: return "└";
    case kDown | kRight: return "┌";
    case kUp | kDown | kRight: return "├";
    case kLeft | kRight: return "─";
    case kUp | kLeft | kRight: return "┴";
    case kDown | kLeft | kRight: return "┬";
    case kUp | kDown | kLeft | kRight: return "┼";
    default: return "│";
  }
}

// Draws one empty point as a cell block of 2c + 1 columns by c rows, with line stubs reaching the
// block's edges so that they meet those of the neighbouring blocks. For c = 5 the block is 11 by 5
// and the crossing sits at column 5, row 2.
PieceGrid point_block(int rank, int file, std::uint16_t c, term::Color colour) {
  term::Style grid;
  grid.fg = kGrid;
  grid.bg = colour;
  const std::uint16_t cols = static_cast<std::uint16_t>(2 * c + 1);
  PieceGrid block(cols, c, grid);
  const unsigned lines = point_lines(rank, file);
  const std::uint16_t middle = c / 2;
  for (std::uint16_t x = 0; x < cols; ++x) {
    if ((x < c && (lines & kLeft)) || (x > c && (lines & kRight))) block.at(x, middle).text = "─";
  }
  block.at(c, middle).text = point_glyph(rank, file);
  for (std::uint16_t y = 0; y < c; ++y) {
    if ((y < middle && (lines & kUp)) || (y > middle && (lines & kDown))) block.at(c, y).text = "│";
  }
  return block;
}

}  // namespace

// Picks the largest block height c that fits. Nine blocks of 2c + 1 columns take 18c + 9, hence
// the W - 9 and the 18. At 120 by 40, W is 80 and H is 37, so both limits give 3 and the board is
// 63 columns wide.
BoardLayout xiangqi_board_layout(GlyphLevel level, std::uint16_t width, std::uint16_t height) {
  const int w = width, h = height;
  // Leaves 40 columns for the side panel on a wide screen, but gives the board at least three
  // fifths: at 80 columns that is 48, not 40.
  const int W = std::max(w - 40, 3 * w / 5);
  // Three rows are kept for the two lines of file numbers and the side to move.
  const int H = std::max(h - 3, 0);
  int c = std::max(0, std::min(H / 10, std::max(W - 9, 0) / 18));
  // An even height has no middle row for the lines and the piece, so it drops by one: 4 becomes 3.
  if (c > 0 && c % 2 == 0) --c;
  BoardLayout layout;
  // Below three rows a block is too small, so each point takes a two-column cell, the width of a
  // Chinese character.
  if (c <= 2 || level == GlyphLevel::Figurines) {
    layout.mode = BoardMode::Letters;
    layout.square_width = 2;
    layout.square_height = 1;
    layout.board_width = 18;
    return layout;
  }
  layout.mode = level == GlyphLevel::Pictures || level == GlyphLevel::Reserved ? BoardMode::Pictures : BoardMode::Mosaic;
  layout.square_width = static_cast<std::uint16_t>(2 * c + 1);
  layout.square_height = static_cast<std::uint16_t>(c);
  layout.board_width = static_cast<std::uint16_t>(9 * (2 * c + 1));
  return layout;
}

std::string xiangqi_file_row(const BoardView& view, bool chinese_numerals) {
  std::string row;
  // Chinese numerals already fill two columns; digits get a space to match the two-column cells.
  for (const std::string& n : file_numbers(view.flipped, chinese_numerals)) row += chinese_numerals ? n : n + " ";
  return row;
}

term::Line xiangqi_file_line(const BoardView& view, std::uint16_t cell_width, term::Style style,
                             bool chinese_numerals) {
  std::string text;
  for (const std::string& n : file_numbers(view.flipped, chinese_numerals)) {
    const std::size_t w = chinese_numerals ? 2 : 1;
    const std::size_t room = cell_width > w ? cell_width - w : 0;
    // An odd column left over goes to the right: in a cell of 7, a digit gets 3 and 3 spaces, a
    // numeral 2 and 3.
    const std::size_t before = room / 2;
    text += std::string(before, ' ') + n + std::string(room - before, ' ');
  }
  return term::Line(text, style);
}

DrawnBoard draw_xiangqi_board(const BoardView& view, const BoardStyles& styles, std::uint16_t width,
                              std::uint16_t height) {
  const auto shown = shown_position(view);
  const std::string position = shown ? shown->fen : std::string();
  // A position that is absent or can't be parsed falls back to a default one, so a board is still
  // drawn.
  const XiangqiPosition board = parse_xiangqi_fen(position).value_or(XiangqiPosition{});
  const std::optional<LastMoveMark> mark = shown ? shown->mark : std::nullopt;
  const BoardLayout layout = xiangqi_board_layout(view.pictures, width, height);
  const term::Color light = view.square_colours[0];
  // Takes an index into the position, not a place on the screen, so the last move's highlight
  // follows a turned board.
  const auto colour_of = [&](int index) {
    return mark && (mark->from == index || mark->to == index) ? mix_highlight(light) : light;
  };

  DrawnBoard out;
  out.width = layout.board_width;
  const bool letters = layout.mode == BoardMode::Letters;
  // Red's side gets the Chinese numerals, so they are on top only when the board is turned.
  if (letters) out.lines.emplace_back(xiangqi_file_row(view, view.flipped), styles.label);
  else out.lines.push_back(xiangqi_file_line(view, layout.square_width, styles.label, view.flipped));
  const std::uint16_t c = layout.square_height;
  const GlyphLevel level = layout.mode == BoardMode::Pictures ? GlyphLevel::Halves : view.pictures;
  for (int rank = 0; rank < 10; ++rank) {
    // rank and file are places on the screen and choose the grid lines; text_rank and text_file
    // choose the piece. On a turned board the top left corner reads index 9 * 9 + 8 = 89.
    const int text_rank = view.flipped ? 9 - rank : rank;
    if (letters) {
      term::Line line;
      for (int file = 0; file < 9; ++file) {
        const int text_file = view.flipped ? 8 - file : file;
        const int index = text_rank * 9 + text_file;
        const char letter = board.points[static_cast<std::size_t>(index)];
        term::Style style;
        style.bg = colour_of(index);
        if (letter) {
          style.with_fg(letter >= 'A' && letter <= 'Z' ? kRedPiece : kBlackPiece).with(term::Modifier::Bold);
          line.spans.push_back({xiangqi_character(letter), style});
        } else {
          style.with_fg(kGrid);
          // The dash fills the second column and joins the next point; the last file has nothing
          // to join.
          line.spans.push_back({std::string(letters_glyph(rank, file)) + (file == 8 ? " " : "─"), style});
        }
      }
      out.lines.push_back(std::move(line));
      // The letters mode gives the river a row of its own. The text is 17 columns wide, so its end
      // bars fall under files 0 and 8, at columns 0 and 16.
      if (rank == 4) {
        term::Style river = styles.normal;
        river.with_fg(kGrid);
        out.lines.emplace_back("│  楚 河  漢 界 │", river);
      }
      continue;
    }
    std::vector<PieceGrid> blocks;
    for (int file = 0; file < 9; ++file) {
      const int text_file = view.flipped ? 8 - file : file;
      const int index = text_rank * 9 + text_file;
      const term::Color colour = colour_of(index);
      PieceGrid block = point_block(rank, file, c, colour);
      if (const char letter = board.points[static_cast<std::size_t>(index)]) {
        // The order matters: the disc covers the grid lines, then the character goes on top of the
        // disc.
        overlay_cells(block, render_picture_to_cells(MosaicShape::Disc, 0, level, block.cols, block.rows), colour);
        term::Style glyph;
        glyph.with_fg(letter >= 'A' && letter <= 'Z' ? kRedPiece : kBlackPiece).with(term::Modifier::Bold);
        centre_glyph(block, xiangqi_character(letter), glyph);
        // The picture is added besides the cells, placed in cells from the board's top left. The 1
        // added to y skips the row of file numbers: with c = 3, rank 2 starts at row 7.
        if (layout.mode == BoardMode::Pictures)
          out.pictures.push_back({.svg = xiangqi_piece_svg(letter),
                                  .lines = static_cast<std::uint8_t>(point_lines(rank, file)),
                                  .line_colour = {kGrid.a, kGrid.g, kGrid.b},
                                  .x = static_cast<std::uint16_t>(file * layout.square_width),
                                  .y = static_cast<std::uint16_t>(rank * c + 1),
                                  .columns = layout.square_width,
                                  .rows = c,
                                  .background = colour});
      }
      blocks.push_back(std::move(block));
    }
    for (auto& line : join_grid_row(blocks)) out.lines.push_back(std::move(line));
  }
  if (letters) out.lines.emplace_back(xiangqi_file_row(view, !view.flipped), styles.label);
  else out.lines.push_back(xiangqi_file_line(view, layout.square_width, styles.label, !view.flipped));
  // Any second field other than "b" is shown as red to move.
  const bool black = second_word(position) == "b";
  out.lines.emplace_back(tr(black ? "chess.black_to_move" : "xiangqi.red_to_move"), styles.label);
  return out;
}

}  // namespace quendral

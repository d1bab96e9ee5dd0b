/*
 * Draws the board view: the squares with their pieces, the lines under them and the side panel.
 * draw_board first lets draw_game_board answer for other games, and only without such an answer
 * goes on to chess. There the shown FEN becomes 64 letters, chess_board_layout picks the square
 * size and mode, and piece_picture_lines turns each square into text lines that are joined into
 * rows. Pictures are collected on the way and handed over after the text is in the buffer.
 */
#include "app/boards/board_draw.h"

#include <algorithm>

#include "app/boards/book_moves.h"
#include "app/boards/game_boards.h"
#include "app/boards/lines_under_board.h"
#include "app/boards/side_panel.h"
#include "app/term/board_pictures.h"
#include "app/ui/theme_style.h"
#include "core/base/utf8.h"
#include "core/config/theme.h"
#include "core/i18n/tr.h"
#include "core/pictures/block_mosaic.h"
#include "core/pictures/piece_atlas.h"

namespace quendral {

namespace {

constexpr term::Color kLightInk = term::Color::rgb(244, 241, 234);
constexpr term::Color kDarkInk = term::Color::rgb(22, 22, 22);

// Weighs the channels by brightness and calls less than a fifth of full dark: grey 40 gives about
// 0.16 and is dark, grey 60 about 0.24 and is not. A colour that is not RGB has no known
// brightness here and counts as not dark.
bool is_dark_colour(term::Color c) {
  return c.kind == term::Color::Kind::Rgb && (0.299 * c.a + 0.587 * c.g + 0.114 * c.b) / 255.0 < 0.2;
}

// The pieces of the first field of a FEN, by square (0 = a1); '\0' empty.
std::array<char, 64> board_of_fen(std::string_view fen) {
  std::array<char, 64> board{};
  const std::size_t end = fen.find_first_of(" \t");
  fen = fen.substr(0, end);
  int rank = 7;
  std::size_t at = 0;
  // Rows run from the eighth rank down. The stops at rank 0 and file 8 keep every write inside the
  // array, whatever the text holds; missing rows or files stay empty.
  while (rank >= 0 && at <= fen.size()) {
    const std::size_t slash = fen.find('/', at);
    const std::string_view row = fen.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    int file = 0;
    for (char c : row) {
      if (file >= 8) break;
      // A digit skips that many files: the row "4P3" on rank 3 puts the pawn on file 4, which is
      // square 3 * 8 + 4 = 28, or e4.
      if (c >= '0' && c <= '9') file += c - '0';
      else board[rank * 8 + file++] = c;
    }
    --rank;
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return board;
}

std::string figurine_of(char letter) {
  // Setting bit 0x20 lowers a letter, so both sides share the solid figures and only the colour
  // drawn tells them apart. A letter not listed is drawn as a pawn.
  switch (letter | 0x20) {
    case 'k': return "♚";
    case 'q': return "♛";
    case 'r': return "♜";
    case 'b': return "♝";
    case 'n': return "♞";
    default: return "♟";
  }
}

term::Color mix_mark(term::Color c, term::Color mark, bool arrow_start) {
  if (c.kind != term::Color::Kind::Rgb) return c;
  auto half = [](int m, int s) { return (m + s) / 2; };
  int r = half(mark.a, c.a), g = half(mark.g, c.g & ~1), b = half(mark.b, c.b);
  // The start of an arrow is the same mix drawn halfway to white, so that it looks paler than the
  // end. With the green mark on grey 200 the end is (110, 180, 113) and the start (182, 217, 184).
  if (arrow_start) r = (r + 255) / 2, g = (g + 255) / 2, b = (b + 255) / 2;
  return term::Color::rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
}

// The marks of the move on the board: none while the user's line or a
// preview is shown.
const std::vector<chess::BoardMark>* shown_marks(const BoardView& view) {
  // A played line with its cursor at 0 still stands on the game's own position, so the marks stay.
  // The pointer returned leads into the game's record and lasts no longer than it.
  if (!view.game || (view.played && view.played->cursor > 0) || view.preview) return nullptr;
  const chess::GameRecord& record = view.game->record;
  if (view.node) return *view.node < record.nodes.size() ? &record.nodes[*view.node].marks : nullptr;
  return &record.start_marks;
}

}  // namespace

std::string_view second_word(std::string_view text) {
  constexpr std::string_view kBlank = " \t";
  std::size_t at = text.find_first_not_of(kBlank);
  // Each step passes npos on instead of searching from it, so one test after the third step covers
  // blank text and text with a single word. "8/8 w - -" gives "w".
  at = at == std::string_view::npos ? at : text.find_first_of(kBlank, at);
  at = at == std::string_view::npos ? at : text.find_first_not_of(kBlank, at);
  if (at == std::string_view::npos) return {};
  const std::size_t end = text.find_first_of(kBlank, at);
  return text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

term::Color mark_colour(char letter) {
  switch (letter) {
    case 'G': return term::Color::rgb(21, 160, 27);
    case 'R': return term::Color::rgb(220, 30, 30);
    case 'Y': return term::Color::rgb(240, 180, 0);
    default: return term::Color::rgb(40, 90, 220);
  }
}

// The square's own colour stands for the see-through pixels, so a highlighted or marked square
// shows through around the piece.
term::Color mosaic_ink(std::uint8_t value, term::Color square) {
  return value == 1 ? kLightInk : value == 2 ? kDarkInk : square;
}

term::Color mix_highlight(term::Color c) {
  if (c.kind != term::Color::Kind::Rgb) return c;
  // The halves are taken per channel: grey 200 becomes (223, 212, 145). The sums are worked out as
  // int and the results fit a byte, as none exceeds 250.
  return term::Color::rgb(static_cast<std::uint8_t>((c.a + 246) / 2), static_cast<std::uint8_t>(c.g / 2 + 112),
                          static_cast<std::uint8_t>((c.b + 90) / 2));
}

BoardStyles board_styles(const Theme& theme) {
  BoardStyles s;
  s.normal = theme_style(theme.dialog);
  s.title = s.normal;
  s.title.with(term::Modifier::Bold);
  // A theme colour that cannot be parsed leaves the terminal's default in its place, for the
  // foreground as for the background.
  if (auto c = parse_hex_color(theme.hidden.fg)) s.label.fg = *c;
  s.label.bg = parse_hex_color(theme.dialog.bg).value_or(term::Color::reset());
  s.label.fg = s.label.fg.value_or(term::Color::reset());
  s.highlight = theme_style(theme.dialog_input);
  return s;
}

BoardLayout chess_board_layout(GlyphLevel level, std::uint16_t width, std::uint16_t height) {
  const int w = width, h = height;
  // The side panel keeps 40 columns or two fifths of the width, whichever is less; the two meet at
  // width 100. The 2 taken off are the rank numbers, and the 2 taken off the height leave room
  // under the squares.
  const int board_w = std::max(0, std::max(w - 40, 3 * w / 5) - 2);
  const int board_h = std::max(0, h - 2);
  BoardMode mode = level == GlyphLevel::Pictures ? BoardMode::Pictures
                   : level == GlyphLevel::Figurines ? BoardMode::Letters
                                                    : BoardMode::Mosaic;
  const int least = mode == BoardMode::Pictures ? 2 : level == GlyphLevel::Halves ? 4 : 3;
  // A cell is taken as about twice as high as wide, so a square of s rows gets 2 * s columns. An
  // area of 120 by 40 leaves 78 by 38, so s is 4 and a square is 8 by 4.
  const int s = std::min(board_w / 16, board_h / 8);
  BoardLayout layout;
  if (mode != BoardMode::Letters && s >= least) {
    layout.mode = mode;
    layout.square_width = static_cast<std::uint16_t>(2 * s);
    layout.square_height = static_cast<std::uint16_t>(s);
  } else {
    layout.mode = BoardMode::Letters;
    // Too small for pictures or mosaics, the board falls back to letters, with an odd width that
    // lets a figurine stand in the middle. At 80 by 24 with mosaics s is 2, below the least, so
    // squares are 5 by 2. Eight squares of 5 need 40 columns; with fewer they are 3 wide. The size
    // never reaches 0, even in an empty area.
    const int r = board_h >= 8 ? std::min(board_h / 8, 2) : 1;
    int sw = 2 * std::max(r, 1) + 1;
    if (r == 2 && board_w < 40) sw = 3;
    layout.square_width = static_cast<std::uint16_t>(sw);
    layout.square_height = static_cast<std::uint16_t>(std::max(r, 1));
  }
  layout.board_width = static_cast<std::uint16_t>(8 * layout.square_width + 2);
  return layout;
}

std::vector<term::Line> piece_picture_lines(GlyphLevel level, std::span<const std::uint8_t> raster,
                                            const PieceSpec& piece, std::uint16_t cols, std::uint16_t rows,
                                            term::Color square_colour) {
  std::vector<term::Line> lines;
  term::Style square;
  square.bg = square_colour;
  if (rows == 0) return lines;
  if (!piece.letter) {
    for (std::uint16_t r = 0; r < rows; ++r) lines.emplace_back(std::string(cols, ' '), square);
    return lines;
  }
  // The raster is read as a full square of kAtlasSide pixels a side, so a shorter one, or none,
  // falls back to the figurine.
  if (!is_mosaic_level(level) || raster.size() < kAtlasSide * kAtlasSide) {
    for (std::uint16_t r = 0; r < rows; ++r) {
      if (r != rows / 2) {
        lines.emplace_back(std::string(cols, ' '), square);
        continue;
      }
      // The figurine is counted as one cell. With 5 columns it has 2 blanks on each side, with 4
      // it has 1 before and 2 after. The file letters in draw_board are centred by the same sum,
      // so both stay in line.
      const std::size_t before = cols == 0 ? 0 : (cols - 1) / 2;
      const std::size_t after = cols > before + 1 ? cols - before - 1 : 0;
      term::Style figure = square;
      figure.with_fg(piece.figurine_colour).with(term::Modifier::Bold);
      lines.emplace_back(std::vector<term::Span>{
          {std::string(before, ' '), square}, {piece.figurine, figure}, {std::string(after, ' '), square}});
    }
    return lines;
  }
  const auto cells = atlas_picture_cells(raster, is_dark_colour(square_colour), level, cols, rows);
  for (std::uint16_t r = 0; r < rows; ++r) {
    term::Line line;
    for (std::uint16_t c = 0; c < cols; ++c) {
      const MosaicCell& cell = cells[std::size_t{r} * cols + c];
      term::Style style;
      style.fg = mosaic_ink(cell.fg, square_colour);
      style.bg = mosaic_ink(cell.bg, square_colour);
      std::string text;
      append_utf8(text, cell.ch);
      // Neighbouring cells of one style share a span, which keeps the line short in spans without
      // changing what is drawn.
      if (!line.spans.empty() && line.spans.back().style == style) line.spans.back().content += text;
      else line.spans.push_back({std::move(text), style});
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void draw_board(const BoardView& view, term::Buffer& buffer, const Theme& theme, term::Rect area) {
  if (!view.game) return;
  const BoardStyles styles = board_styles(theme);
  // Another game brings its own lines, width and pictures, and is finished here; everything after
  // this branch is chess.
  if (auto other = draw_game_board(view, styles, area.width, area.height)) {
    const std::uint16_t width = std::min(area.width, other->width);
    for (std::size_t i = 0; i < other->lines.size() && i < area.height; ++i)
      buffer.set_line(area.x, static_cast<std::uint16_t>(area.y + i), other->lines[i], width);
    if (view.terminal_pictures && !other->pictures.empty()) {
      const term::Rect board{area.x, area.y, width,
                             static_cast<std::uint16_t>(std::min<std::size_t>(area.height, other->lines.size()))};
      draw_board_pictures(*view.terminal_pictures, buffer, area.x, area.y, board, std::move(other->pictures));
    }
    draw_side_panel(view, buffer, styles, area, other->width, {});
    return;
  }
  const auto shown = shown_position(view);
  std::optional<LastMoveMark> highlight = shown ? shown->mark : std::nullopt;
  // While a move is being picked, the chosen candidate takes the place of the last move's
  // highlight. When nothing matches what is typed, or the choice lies past the matches, the last
  // move stays marked.
  if (view.pick) {
    const auto candidates = matching_moves(view, view.pick->typed);
    if (view.pick->choice < candidates.size())
      highlight = LastMoveMark{candidates[view.pick->choice].from, candidates[view.pick->choice].to};
  }
  std::vector<BookMove> book;
  if (shown && view.book_path) book = book_moves(view, shown->fen);

  const BoardLayout layout = chess_board_layout(view.pictures, area.width, area.height);
  // Under the pictures lie the figurines: what shows where a picture cannot
  // be made.
  const bool pictures = layout.mode == BoardMode::Pictures && view.terminal_pictures;
  const GlyphLevel level = layout.mode == BoardMode::Letters ? GlyphLevel::Figurines : view.pictures;
  std::vector<PicturePlacement> placements;
  // The view holds two pairs of square colours: 0 and 1 for letters, 2 and 3 for mosaics and
  // pictures, light before dark.
  const term::Color light = layout.mode == BoardMode::Letters ? view.square_colours[0] : view.square_colours[2];
  const term::Color dark = layout.mode == BoardMode::Letters ? view.square_colours[1] : view.square_colours[3];
  const std::array<char, 64> board = shown ? board_of_fen(shown->fen) : std::array<char, 64>{};
  const std::vector<chess::BoardMark>* marks = shown_marks(view);

  std::vector<term::Line> lines;
  for (int row = 0; row < 8; ++row) {
    // Flipping turns both axes: row 0 is then rank 0 and column 0 is file 7. The square number
    // does not change with it, so pieces, highlight and marks need no turning of their own.
    const int rank = view.flipped ? row : 7 - row;
    std::vector<std::vector<term::Line>> squares;
    for (int column = 0; column < 8; ++column) {
      const int file = view.flipped ? 7 - column : column;
      const int square = rank * 8 + file;
      // Square a1 has file + rank = 0 and is dark, as on a real board. The highlight and then a
      // mark are mixed into this colour, so it must be final before the piece is drawn on it.
      term::Color colour = (file + rank) % 2 == 0 ? dark : light;
      if (highlight && (highlight->from == square || highlight->to == square)) colour = mix_highlight(colour);
      if (marks) {
        // A mark whose two ends are equal is a single square and is found here as an end. Where
        // one arrow ends and another starts, the end wins, and among several ends the first in the
        // list.
        const auto ends = std::find_if(marks->begin(), marks->end(), [&](const auto& m) { return m.to == square; });
        const auto starts = std::find_if(marks->begin(), marks->end(),
                                         [&](const auto& m) { return m.from == square && m.from != m.to; });
        if (ends != marks->end()) colour = mix_mark(colour, mark_colour(ends->colour), false);
        else if (starts != marks->end()) colour = mix_mark(colour, mark_colour(starts->colour), true);
      }
      PieceSpec spec;
      if (const char letter = board[square]) {
        spec.letter = letter;
        spec.figurine = figurine_of(letter);
        spec.figurine_colour = letter >= 'A' && letter <= 'Z' ? term::Color::rgb(255, 255, 255) : term::Color::rgb(0, 0, 0);
      }
      if (pictures && spec.letter)
        placements.push_back({.svg = chess_piece_svg(*spec.letter),
                              .x = static_cast<std::uint16_t>(column * layout.square_width),
                              .y = static_cast<std::uint16_t>(row * layout.square_height),
                              .columns = layout.square_width,
                              .rows = layout.square_height,
                              .background = colour});
      const auto raster = spec.letter ? atlas_raster(chess_piece_atlas(), *spec.letter) : std::span<const std::uint8_t>();
      squares.push_back(piece_picture_lines(level, raster, spec, layout.square_width, layout.square_height, colour));
    }
    // Each text line takes line r of all eight squares in turn. Their spans are moved out, so the
    // squares are used up afterwards. The rank number stands on the middle line, the second of
    // two.
    for (std::uint16_t r = 0; r < layout.square_height; ++r) {
      term::Line line;
      line.spans.push_back(
          {r == layout.square_height / 2 ? std::string(1, static_cast<char>('1' + rank)) + " " : "  ", styles.label});
      for (auto& square : squares)
        for (auto& span : square[r].spans) line.spans.push_back(std::move(span));
      lines.push_back(std::move(line));
    }
  }
  std::string files = "  ";
  for (int column = 0; column < 8; ++column) {
    const char letter = static_cast<char>('a' + (view.flipped ? 7 - column : column));
    const std::size_t before = (layout.square_width - 1) / 2;
    files += std::string(before, ' ') + letter + std::string(layout.square_width - before - 1, ' ');
  }
  lines.emplace_back(files, styles.label);
  for (term::Line& line : lines_under_board(view, styles, shown, marks, layout)) lines.push_back(std::move(line));
  const std::uint16_t width = std::min(area.width, layout.board_width);
  // Lines past the area are dropped and each is cut to the width, so a small window shows the
  // upper left part of the board.
  for (std::size_t i = 0; i < lines.size() && i < area.height; ++i)
    buffer.set_line(area.x, static_cast<std::uint16_t>(area.y + i), lines[i], width);
  if (pictures) {
    // The rectangle bounds the pictures to the rows of the squares, without the file letters
    // below. The placements count from the first square, so the origin is moved 2 columns past the
    // rank numbers.
    const term::Rect squares{area.x, area.y, width,
                             static_cast<std::uint16_t>(std::min<int>(area.height, 8 * layout.square_height))};
    draw_board_pictures(*view.terminal_pictures, buffer, static_cast<std::uint16_t>(area.x + 2), area.y, squares,
                        std::move(placements));
  }
  draw_side_panel(view, buffer, styles, area, layout.board_width, book);
}

}  // namespace quendral

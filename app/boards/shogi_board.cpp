// The shogi board: the pieces in hand of the side at the top, the file
// numbers, nine ranks with their numerals on the right, the pieces in hand
// of the side at the bottom, and whose move it is. Pieces are kanji, or
// tiles with the kanji pointing at the side they face.

#include <algorithm>
#include <array>

#include "app/boards/game_boards.h"
#include "app/boards/piece_grid.h"
#include "core/chess/shogi_record.h"
#include "core/i18n/tr.h"
#include "core/pictures/piece_atlas.h"

namespace quendral {

namespace {

constexpr term::Color kEmptyPoint = term::Color::rgb(70, 50, 30);
constexpr term::Color kTopSide = term::Color::rgb(160, 20, 30);
constexpr term::Color kShogiInk = term::Color::rgb(0, 0, 0);
// Index 0 is the rank at the top of the unflipped board.
constexpr std::array<const char*, 9> kRankNumerals{"一", "二", "三", "四", "五", "六", "七", "八", "九"};
// Full-width digits take two columns like the kanji, so they line up with the pieces below.
constexpr std::array<const char*, 9> kFileDigits{"１", "２", "３", "４", "５", "６", "７", "８", "９"};
// The kinds a hand counts, in its order.
constexpr std::array<char, 7> kHandKinds{'R', 'B', 'G', 'S', 'N', 'L', 'P'};

// The kanji of a kind from B to S; 龍 for the other letters of that range.
const char* kind_glyph(char letter) {
  switch (letter) {
    case 'B': return "角";
    case 'G': return "金";
    case 'K': return "玉";
    case 'L': return "香";
    case 'N': return "桂";
    case 'P': return "歩";
    case 'R': return "飛";
    case 'S': return "銀";
    default: return "龍";
  }
}

// Promoted silver, knight and lance use one-character forms, so that every piece fills the same
// two columns. The two kings differ by side, and king and gold have no promoted form.
std::string piece_kanji(const chess::ShogiPiece& piece) {
  switch (piece.kind) {
    case U'K': return piece.black ? "玉" : "王";
    case U'R': return piece.promoted ? "龍" : "飛";
    case U'B': return piece.promoted ? "馬" : "角";
    case U'G': return "金";
    case U'S': return piece.promoted ? "全" : "銀";
    case U'N': return piece.promoted ? "圭" : "桂";
    case U'L': return piece.promoted ? "杏" : "香";
    case U'P': return piece.promoted ? "と" : "歩";
    default: return "龍";
  }
}

term::Color scaled(term::Color c, int percent) {
  // Only RGB colours have channels to scale; others come back unchanged. Here `a` holds the red
  // channel.
  if (c.kind != term::Color::Kind::Rgb) return c;
  return term::Color::rgb(static_cast<std::uint8_t>(c.a * percent / 100), static_cast<std::uint8_t>(c.g * percent / 100),
                          static_cast<std::uint8_t>(c.b * percent / 100));
}

}  // namespace

// The counts follow the order of kHandKinds, so both must change together. A hand with one rook
// and three pawns reads "飛 歩3": a count is written only above 1, and an empty hand shows a dash.
std::string shogi_hand_text(const std::array<std::array<std::uint8_t, 7>, 2>& hands, std::uint8_t side) {
  std::string pieces;
  const auto& hand = hands[side % 2];
  for (std::size_t i = 0; i < kHandKinds.size(); ++i) {
    if (hand[i] == 0) continue;
    if (!pieces.empty()) pieces += ' ';
    pieces += kind_glyph(kHandKinds[i]);
    if (hand[i] > 1) pieces += std::to_string(hand[i]);
  }
  if (pieces.empty()) pieces = "–";
  return tr(side % 2 == 0 ? "shogi.hand_sente" : "shogi.hand_gote", {{"pieces", pieces}});
}

BoardLayout shogi_board_layout(GlyphLevel level, std::uint16_t width, std::uint16_t height) {
  const int w = width, h = height;
  // The board may take all but 40 columns or three fifths of the width, whichever is more, less 3
  // columns for the rank numerals.
  const int W = std::max(std::max(w - 40, 3 * w / 5) - 3, 0);
  const int H = std::max(h - 5, 0);
  // A square is twice as wide as it is high, since terminal cells are about twice as high as wide.
  // 120 by 40 gives W = 77 and H = 35, so c = min(4, 3) = 3: squares of 6 by 3 and a board 57
  // wide.
  const int c = std::min(W / 18, H / 9);
  BoardLayout layout;
  // Below three rows a square is too small for a tile, so the board falls back to letters, 9 * 3 +
  // 3 = 30 columns whatever the space.
  if (c > 2 && level != GlyphLevel::Figurines) {
    layout.mode = level == GlyphLevel::Pictures || level == GlyphLevel::Reserved ? BoardMode::Pictures : BoardMode::Mosaic;
    layout.square_width = static_cast<std::uint16_t>(2 * c);
    layout.square_height = static_cast<std::uint16_t>(c);
    layout.board_width = static_cast<std::uint16_t>(9 * 2 * c + 3);
  } else {
    layout.mode = BoardMode::Letters;
    layout.square_width = 3;
    layout.square_height = 1;
    layout.board_width = 30;
  }
  return layout;
}

DrawnBoard draw_shogi_board(const BoardView& view, const BoardStyles& styles, std::uint16_t width,
                            std::uint16_t height) {
  const auto shown = shown_position(view);
  const std::string position = shown ? shown->fen : std::string();
  // A text that does not parse: an empty board, empty hands, Sente to move.
  const chess::ShogiPosition board = chess::parse_sfen(position).value_or(chess::ShogiPosition{});
  const std::optional<LastMoveMark> mark = shown ? shown->mark : std::nullopt;
  const BoardLayout layout = shogi_board_layout(view.pictures, width, height);
  const bool letters = layout.mode == BoardMode::Letters;
  // In picture mode the cells beneath are still drawn, with half blocks; otherwise the view's own
  // level is used.
  const GlyphLevel level = layout.mode == BoardMode::Pictures ? GlyphLevel::Halves : view.pictures;
  const term::Color light = view.square_colours[0];
  // Sente (index 0) sits at the bottom unless the board is flipped.
  const std::uint8_t top_side = view.flipped ? 0 : 1;

  DrawnBoard out;
  out.width = layout.board_width;
  out.lines.emplace_back(shogi_hand_text(board.hands, top_side), styles.label);
  std::string files;
  for (int column = 0; column < 9; ++column) {
    // Files count down from the left, so column 0 shows 9; on a flipped board it shows 1.
    const char* digit = kFileDigits[static_cast<std::size_t>(view.flipped ? column : 8 - column)];
    if (letters) {
      files += std::string(" ") + digit;
    } else {
      // The digit takes two columns: a square 6 wide gets 2 + 2 + 2. Squares here are even and at
      // least 6 wide, so the padding never goes negative.
      const std::string pad(layout.square_width / 2 - 1, ' ');
      files += pad + digit + pad;
    }
  }
  out.lines.emplace_back(files, styles.label);

  for (int row = 0; row < 9; ++row) {
    // Flipping turns the board by half: rank and file are both mirrored, so the top left point
    // becomes index 80 instead of 0. Drawing goes by row and column, lookups by rank and file.
    const int rank = view.flipped ? 8 - row : row;
    const std::string numeral = std::string(" ") + kRankNumerals[static_cast<std::size_t>(rank)];
    term::Line line;
    std::vector<PieceGrid> blocks;
    for (int column = 0; column < 9; ++column) {
      const int file = view.flipped ? 8 - column : column;
      const int index = rank * 9 + file;
      term::Color colour = (rank + file) % 2 == 1 ? scaled(light, 90) : light;
      // Mixed from the plain light colour and not the shaded one, so both ends of the last move
      // look the same.
      if (mark && (mark->from == index || mark->to == index)) colour = mix_highlight(light);
      const chess::ShogiPiece& piece = board.board[static_cast<std::size_t>(index)];
      // The side is judged by where it sits, so after a flip the other side's pieces face down.
      const bool on_top = piece.kind != 0 && (piece.black ? 0 : 1) == top_side;
      term::Style point;
      point.bg = colour;
      if (letters) {
        if (piece.kind == 0) {
          term::Style empty = point;
          line.spans.push_back({" ・", empty.with_fg(kEmptyPoint)});
        } else {
          term::Style ink = point;
          ink.with_fg(on_top ? kTopSide : kShogiInk);
          term::Style glyph = ink;
          glyph.with(term::Modifier::Bold);
          // Letters cannot be turned, so a "v" and a red ink mark the pieces of the side at the
          // top.
          line.spans.push_back({on_top ? "v" : " ", ink});
          line.spans.push_back({piece_kanji(piece), glyph});
        }
        // Letters go straight into the line, three columns a point; the grids below are only for
        // tiles.
        continue;
      }
      PieceGrid block(layout.square_width, layout.square_height, point);
      if (piece.kind != 0) {
        // The tile must be laid before the kanji, which takes its background from the cell beneath
        // it.
        overlay_cells(block,
                      render_picture_to_cells(MosaicShape::Tile, on_top ? 0 : 1, level, block.cols, block.rows),
                      colour);
        term::Style glyph;
        // The tile's direction already tells the side, so here red means promoted, unlike in
        // letter mode where it means the side at the top.
        glyph.with_fg(piece.promoted ? kTopSide : kShogiInk).with(term::Modifier::Bold);
        centre_glyph(block, piece_kanji(piece), glyph);
        // The picture covers exactly its own square. The 2 added to y skips the hand and file rows
        // above the board: row 4 with squares 3 high starts at y = 14.
        if (layout.mode == BoardMode::Pictures)
          out.pictures.push_back({.svg = shogi_piece_svg(static_cast<char>(piece.kind), piece.promoted),
                                  .rotated = on_top,
                                  .x = static_cast<std::uint16_t>(column * layout.square_width),
                                  .y = static_cast<std::uint16_t>(row * layout.square_height + 2),
                                  .columns = layout.square_width,
                                  .rows = layout.square_height,
                                  .background = colour});
      }
      blocks.push_back(std::move(block));
    }
    if (letters) {
      line.spans.push_back({numeral, styles.label});
      out.lines.push_back(std::move(line));
      continue;
    }
    auto rank_lines = join_grid_row(blocks);
    for (std::size_t i = 0; i < rank_lines.size(); ++i) {
      // The numeral stands beside the middle line of the rank, index 1 of 3; the other lines get
      // three blanks to keep the width equal.
      rank_lines[i].spans.push_back({i == rank_lines.size() / 2 ? numeral : std::string("   "), styles.label});
      out.lines.push_back(std::move(rank_lines[i]));
    }
  }
  // The hand at the bottom belongs to whichever side is not at the top, so it follows a flip.
  out.lines.emplace_back(shogi_hand_text(board.hands, top_side == 0 ? 1 : 0), styles.label);
  // Taken from the second field of the text itself; without a position that field is not "w" and
  // Sente is named.
  const bool gote = second_word(position) == "w";
  out.lines.emplace_back(tr(gote ? "shogi.gote_to_move" : "shogi.sente_to_move"), styles.label);
  return out;
}

}  // namespace quendral

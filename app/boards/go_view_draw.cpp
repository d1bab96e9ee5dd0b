// The Go view's frame: the table of the file's games while they are read,
// or the open game's board (grid, star points, stones, the last move, the
// letters of the variations that start here, coordinates) with the panel
// of the game's facts, the move, the captures and the comment beside it.

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/boards/board_draw.h"
#include "app/boards/go_view.h"
#include "app/boards/piece_grid.h"
#include "app/term/board_pictures.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/config/theme.h"
#include "core/games/go_position.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/pictures/piece_atlas.h"

namespace quendral {

namespace {

// The colours are fixed rather than taken from the theme, as they are drawn on the board's own
// colour or on a stone.
constexpr term::Color kGoGrid = term::Color::rgb(70, 50, 30);
constexpr term::Color kLastMoveDot = term::Color::rgb(200, 30, 30);
constexpr term::Color kVariationLetter = term::Color::rgb(180, 0, 0);
// The nine fixed columns of the table take 5+5+5+8+10+5+5+4+5 = 52 cells, and the gaps between
// twelve columns take 11, which makes 63. A changed width in draw_go_table has to be carried over
// here.
constexpr std::size_t kGoTableFixed = 63;

// One bit for each direction in which a grid line leaves a point; a missing bit marks the board's
// edge on that side.
enum : unsigned { kGoUp = 1, kGoDown = 2, kGoLeft = 4, kGoRight = 8 };

// Cuts the column's part out of a whole point label: its first character on boards under 26 wide,
// and on wider ones the text before the '-'.
std::string column_label(std::uint8_t width, std::uint8_t height, std::uint8_t x) {
  std::string name = go_point_label(width, height, x, 0);
  if (width < 26) return name.substr(0, 1);
  return name.substr(0, name.find('-'));
}

// Gives the lines whose crossings are star points, the same for columns and rows. A 19-wide board
// gives 3, 15 and 9; a 9-wide one gives 2, 6 and 4; an 11-wide one gives 2 and 8 without a middle.
// Boards that are not square or are under 7 wide have none.
std::vector<std::uint8_t> star_lines(std::uint8_t width, std::uint8_t height) {
  if (width != height || width < 7) return {};
  const std::uint8_t d = width < 13 ? 2 : 3;
  std::vector<std::uint8_t> at{d, static_cast<std::uint8_t>(width - d - 1)};
  if (width % 2 == 1 && (width == 9 || width >= 13)) at.push_back(width / 2);
  return at;
}

bool is_star(const std::vector<std::uint8_t>& lines, std::uint8_t x, std::uint8_t y) {
  return std::find(lines.begin(), lines.end(), x) != lines.end() &&
         std::find(lines.begin(), lines.end(), y) != lines.end();
}

// Picks the box character whose arms match the mask. The star form exists only for a point with
// four arms; masks without a case, such as a single arm on a board one line wide, get the plain
// cross.
const char* block_glyph(unsigned mask, bool star) {
  if (mask == (kGoUp | kGoDown | kGoLeft | kGoRight)) return star ? "╋" : "┼";
  switch (mask) {
    case kGoUp | kGoDown: return "│";
    case kGoLeft | kGoRight: return "─";
    case kGoUp | kGoLeft: return "┘";
    case kGoDown | kGoLeft: return "┐";
    case kGoUp | kGoRight: return "└";
    case kGoDown | kGoRight: return "┌";
    case kGoUp | kGoDown | kGoLeft: return "┤";
    case kGoUp | kGoDown | kGoRight: return "├";
    case kGoUp | kGoLeft | kGoRight: return "┴";
    case kGoDown | kGoLeft | kGoRight: return "┬";
    default: return "┼";
  }
}

// Chooses by position instead of by mask. The top and bottom rows are tested first, so the corners
// are settled before the side edges are looked at.
const char* compact_glyph(std::uint8_t width, std::uint8_t height, std::uint8_t x, std::uint8_t y, bool star) {
  if (y == 0) return x == 0 ? "┌" : x + 1 == width ? "┐" : "┬";
  if (y + 1 == height) return x == 0 ? "└" : x + 1 == width ? "┘" : "┴";
  if (x == 0) return "├";
  if (x + 1 == width) return "┤";
  return star ? "╋" : "┼";
}

// Skips empty parts, so a missing fact leaves no doubled separator.
std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += between;
    out += p;
  }
  return out;
}

std::string player(const std::string& name, const std::string& rank) {
  return rank.empty() ? name : name + " " + rank;
}

struct GoStyles {
  term::Style normal, strong, secondary, input, muted;
};

// The strong style is copied from normal before it is made bold, so normal stays plain. Muted is
// the label style with the bold taken off.
GoStyles go_styles(const Theme& theme) {
  GoStyles s;
  s.normal = theme_style(theme.dialog);
  s.strong = s.normal;
  s.strong.with(term::Modifier::Bold);
  const BoardStyles board = board_styles(theme);
  s.secondary = board.label;
  s.input = theme_style(theme.dialog_input);
  s.muted = board.label;
  s.muted.without(term::Modifier::Bold);
  return s;
}

// Collects the facts as lines first and then draws as many as fit, so a low panel loses the last
// lines. The node's comment gets what height is left.
void draw_go_panel(const GoView& view, const GoPosition& position, term::Buffer& buffer, const GoStyles& styles,
                   term::Rect panel) {
  const GoGame& game = *view.game;
  const GoGameSummary& info = game.summary;
  const GoNode& node = game.nodes[view.node];
  std::vector<term::Line> lines;
  // Padding to the full width makes each line cover whatever stood in its row before.
  const auto text_line = [&](const std::string& text, term::Style style) {
    lines.emplace_back(pad_or_cut_to_width(text, panel.width), style);
  };
  std::string players;
  // With neither name known, the line holds just the result, without a lone dash.
  if (!info.black.empty() || !info.white.empty())
    players = player(info.black, info.black_rank) + " – " + player(info.white, info.white_rank);
  text_line(players + "  " + info.result, styles.strong);
  if (const std::string facts = joined({info.game_name, info.event, info.round, info.place, info.date}, " · ");
      !facts.empty())
    text_line(facts, styles.secondary);
  const std::string size = info.width == info.height
                               ? std::to_string(info.width)
                               : std::to_string(info.width) + "×" + std::to_string(info.height);
  std::vector<std::string> board_facts{tr("go.col_size") + " " + size};
  if (!info.komi.empty()) board_facts.push_back(tr("go.col_komi") + " " + info.komi);
  if (!info.handicap.empty() && info.handicap != "0") board_facts.push_back(tr("go.col_handicap") + " " + info.handicap);
  if (!info.rules.empty()) board_facts.push_back(info.rules);
  text_line(joined(board_facts, " · "), styles.secondary);
  text_line(tr("chess.game_of", {{"n", std::to_string(view.game_index + 1)},
                                 {"total", std::to_string(go_view_snapshot(view).games)}}),
            styles.secondary);
  lines.emplace_back();
  if (const auto move = go_point_name(game, view.node)) {
    // The total is the move number at the end of the line that follows first children from here.
    // It can therefore differ between variations of the same game.
    std::uint32_t end = view.node;
    while (!game.nodes[end].children.empty() && game.nodes[end].children.front() < game.nodes.size())
      end = game.nodes[end].children.front();
    text_line(render(*move) + "  (" +
                  tr("go.move_of", {{"n", std::to_string(node.move_number)},
                                    {"total", std::to_string(game.nodes[end].move_number)}}) +
                  ")",
              styles.input);
  } else {
    text_line(tr("go.start"), styles.input);
  }
  text_line(tr(position.black_to_move ? "chess.black_to_move" : "chess.white_to_move"), styles.secondary);
  text_line(tr("go.captures", {{"black", std::to_string(position.black_taken)},
                               {"white", std::to_string(position.white_taken)}}),
            styles.normal);
  const std::vector<std::uint32_t> alternatives = go_node_board(game.nodes, view.node);
  if (alternatives.size() >= 2) {
    const auto at = std::find(alternatives.begin(), alternatives.end(), view.node);
    // Counts from 1. A node that is not among its alternatives is shown as the first.
    const std::size_t n = at == alternatives.end() ? 1 : static_cast<std::size_t>(at - alternatives.begin()) + 1;
    text_line(tr("go.variation_of", {{"n", std::to_string(n)}, {"total", std::to_string(alternatives.size())}}),
              styles.normal);
  }
  if (node.children.size() >= 2) {
    std::vector<std::string> branches;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      const auto name = go_point_name(game, node.children[i]);
      // The letter comes from the child's place in the list, as on the board, so both name the
      // same variation. After Z it starts again at A: the 27th branch is an A too.
      branches.push_back(std::string(1, static_cast<char>('A' + i % 26)) + " " + (name ? render(*name) : ""));
    }
    std::string list;
    for (const std::string& b : branches) list += (list.empty() ? "" : ", ") + b;
    text_line(tr("go.branches", {{"list", list}}), styles.normal);
  }
  if (!node.name.empty()) text_line(node.name, styles.strong);

  std::size_t row = 0;
  for (; row < lines.size() && row < panel.height; ++row)
    buffer.set_line(panel.x, static_cast<std::uint16_t>(panel.y + row), lines[row], panel.width);
  // Leaves one blank row before the comment, which needs at least two free rows: after 10 lines, a
  // panel 12 high shows one comment line and a panel 11 high shows none.
  if (row + 1 < panel.height && !node.comment.empty()) {
    ++row;
    for (const std::string& line : wrap_to_width(node.comment, panel.width)) {
      if (row >= panel.height) break;
      buffer.set_line(panel.x, static_cast<std::uint16_t>(panel.y + row++), term::Line(line, styles.normal),
                      panel.width);
    }
  }
}

// Draws the status in row 0, the column titles in row 1 and the games from row 2 on.
void draw_go_table(const GoView& view, const GoSnapshot& snapshot, term::Buffer& buffer, term::Rect area,
                   const GoStyles& styles) {
  const auto put = [&](std::size_t row, const std::string& text, term::Style style) {
    buffer.set_line(area.x, static_cast<std::uint16_t>(area.y + row),
                    term::Line(pad_or_cut_to_width(text, area.width), style), area.width);
  };
  std::string status = tr("chess.games", {{"shown", std::to_string(snapshot.games)}, {"total", std::to_string(snapshot.games)}});
  if (!snapshot.finished)
    status += " · " + tr("chess.reading",
                         {{"percent", std::to_string(snapshot.size ? snapshot.read * 100 / snapshot.size : 0)}});
  if (snapshot.capped) status += " · " + tr("chess.capped", {{"n", std::to_string(snapshot.games)}});
  put(0, status, styles.muted);
  const GoTableWidths w = go_table_widths(area.width);
  // The player and event columns share the room left by the fixed ones. The order must match the
  // cells that row_text is given.
  const std::array<std::size_t, 12> widths{5, w.player, 5, w.player, 5, 8, w.event, 10, 5, 5, 4, 5};
  const auto row_text = [&](const std::array<std::string, 12>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? " " : "") + pad_or_cut_to_width(cells[i], widths[i]);
    return line;
  };
  put(1,
      row_text({"#", tr("chess.col_black"), tr("go.col_rank"), tr("chess.col_white"), tr("go.col_rank"),
                tr("chess.col_result"), tr("chess.col_event"), tr("chess.col_date"), tr("go.col_size"),
                tr("go.col_komi"), tr("go.col_handicap"), tr("chess.col_moves")}),
      styles.strong);
  const std::size_t rows = area.height > 2 ? area.height - 2 : 0;  // under the status and the titles
  // Scrolls just far enough to keep the cursor in view: with 20 rows, top 0 and the cursor on 25,
  // top becomes 6. The value is kept in the view, so the next frame starts from the same place.
  std::size_t& top = view.list_top;
  if (view.list_cursor < top) top = view.list_cursor;
  if (rows > 0 && view.list_cursor >= top + rows) top = view.list_cursor - rows + 1;
  std::vector<GoGameSummary> shown;
  {
    // The lock is held only while the visible rows are copied, so the job that reads the file does
    // not wait for the drawing.
    std::lock_guard lock(view.shared->lock);
    for (std::size_t i = top; i < view.shared->rows.size() && shown.size() < rows; ++i)
      shown.push_back(view.shared->rows[i]);
  }
  // Says that there are no games only after the reading has ended, since an empty list before that
  // may still fill.
  if (snapshot.games == 0 && snapshot.finished && rows > 0) put(2, tr("go.no_games"), styles.muted);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const GoGameSummary& g = shown[i];
    const std::string size =
        g.width == g.height ? std::to_string(g.width) : std::to_string(g.width) + "×" + std::to_string(g.height);
    put(2 + i,
        row_text({std::to_string(g.number), g.black, g.black_rank, g.white, g.white_rank, g.result,
                  joined({g.event, g.game_name}, " · "), g.date, size, g.komi, g.handicap, std::to_string(g.moves)}),
        top + i == view.list_cursor ? styles.input : styles.normal);
  }
}

}  // namespace

// Gives each player column 30 percent of the room and the event column the rest. A width of 163
// leaves a room of 100: 30 for each player and 40 for the event. A width of 73 leaves 10, so the
// least widths 6 and 4 apply, and the row, then wider than the area, is cut when drawn.
GoTableWidths go_table_widths(std::size_t width) {
  GoTableWidths w;
  w.room = width > kGoTableFixed ? width - kGoTableFixed : 0;
  w.player = std::max<std::size_t>(6, 30 * w.room / 100);
  w.event = w.room > 2 * w.player ? w.room - 2 * w.player : 0;
  if (w.event < 5) w.event = 4;
  return w;
}

// Finds the largest odd v for which every point gets a block of 2v+1 columns and v rows, or 0 for
// the compact board. A 9×9 board in 120×40 has 72 columns for its points: (72-9)/9 = 7, halved to
// 3; the height allows 38/9 = 4, so v is 3. A 19×19 board in the same area comes to 1 and is drawn
// compact.
std::uint16_t go_point_size(std::uint16_t width, std::uint16_t height, std::uint8_t board_width,
                            std::uint8_t board_height, GlyphLevel level) {
  if (board_width == 0 || board_height == 0) return 0;
  const int w = width, h = height;
  // Keeps the larger of three fifths of the width and the width less 40 for the board, which
  // leaves the rest to the panel; the second wins above 100 columns. The 8 columns taken off hold
  // the row numbers at both sides.
  const int b = std::max(0, std::max(3 * w / 5, w - 40) - 8);
  // The two rows taken off the height are the column labels above and below the board.
  int v = std::min(std::max(0, (b - board_width) / board_width) / 2, std::max(0, h - 2) / board_height);
  v = std::max(v, 0);
  // An odd size gives the block a middle row, where the grid line and the crossing lie. A size of
  // 4 therefore becomes 3, and 2 becomes 1, which is too small and ends as 0.
  if (v > 0 && v % 2 == 0) --v;
  if (v < 3 || level == GlyphLevel::Figurines) return 0;
  return static_cast<std::uint16_t>(v);
}

// Replays the game to the present node, builds the board as lines of text, writes them clipped to
// the area, then adds the pictures and, where there is room, the panel.
void draw_go_board(const GoView& view, term::Buffer& buffer, const Theme& theme, term::Rect area) {
  if (!view.game || view.game->nodes.empty()) return;
  const GoGame& game = *view.game;
  const GoStyles styles = go_styles(theme);
  // Limits the node to the game's last one, so the replay starts from an index that exists.
  const std::uint32_t at = std::min<std::uint32_t>(view.node, static_cast<std::uint32_t>(game.nodes.size() - 1));
  const GoPosition position = replay_go_position(game, at);
  const std::uint8_t W = position.width, H = position.height;
  const std::uint16_t v = go_point_size(area.width, area.height, W, H, view.level);
  const bool compact = v == 0;
  // A compact point is one glyph and one joining cell. A block is 2v+1 columns wide, odd as well,
  // so it has a middle column.
  const std::uint16_t pc = compact ? 2 : static_cast<std::uint16_t>(2 * v + 1);
  const std::uint16_t pr = compact ? 1 : v;
  // The mosaic is capped at Halves even when the view's level is higher.
  const GlyphLevel stones = std::min(view.level, GlyphLevel::Halves);
  const std::vector<std::uint8_t> stars = star_lines(W, H);
  const GoNode& node = game.nodes[at];
  // The points where the variations that start here play, by letter.
  std::vector<std::pair<std::size_t, char>> letters;
  // A single child is just the next move and gets no letter.
  if (node.children.size() >= 2)
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      const std::uint32_t child = node.children[i];
      // Children without a stone or with a point off the board get no letter, but they still use
      // one up, so the letters match those in the panel.
      if (child < game.nodes.size() && game.nodes[child].colour <= 1 && game.nodes[child].point.on_board)
        letters.emplace_back(game.nodes[child].point.x + std::size_t{game.nodes[child].point.y} * W,
                             static_cast<char>('A' + i % 26));
    }
  // When two children play the same point, the first one's letter is shown.
  const auto letter_at = [&](std::size_t index) -> std::optional<char> {
    for (const auto& [point, letter] : letters)
      if (point == index) return letter;
    return std::nullopt;
  };
  term::Style on_board;
  on_board.bg = view.board_colour;
  term::Style grid = on_board;
  grid.with_fg(kGoGrid);
  term::Style letter_style = on_board;
  letter_style.with_fg(kVariationLetter).with(term::Modifier::Bold);
  const bool last_at = position.last_move.has_value();
  // Pictures lie over the mosaic stones, which show where a picture cannot
  // be made.
  const bool pictures = !compact && view.level == GlyphLevel::Pictures && view.terminal_pictures;
  std::vector<PicturePlacement> placements;
  // Every stone of a colour is the same mosaic: made once a frame, at the
  // first stone of that colour.
  std::optional<std::vector<MosaicCell>> stone_cells[2];
  const auto stone_mosaic = [&](bool black) -> const std::vector<MosaicCell>& {
    std::optional<std::vector<MosaicCell>>& cells = stone_cells[black ? 1 : 0];
    if (!cells) cells = render_picture_to_cells(MosaicShape::Disc, black ? 1 : 0, stones, pc, pr);
    return *cells;
  };

  std::vector<term::Line> lines;
  term::Line labels;
  // Four blank cells match the lead of the board rows: a number of up to three digits and a space.
  labels.spans.push_back({"    ", styles.secondary});
  for (std::uint8_t x = 0; x < W; ++x) {
    const std::string label = column_label(W, H, x);
    const std::size_t width = text_width(label);
    if (compact) {
      labels.spans.push_back({width >= 2 ? label : label + " ", styles.secondary});
    } else {
      // Centres the label over its block: for 7 columns, a one-character label gets 3 blanks on
      // both sides, and a two-character one gets 2 before and 3 after.
      const std::size_t before = pc > width ? (pc - width) / 2 : 0;
      const std::size_t after = pc > width + before ? pc - width - before : 0;
      labels.spans.push_back({std::string(before, ' ') + label + std::string(after, ' '), styles.secondary});
    }
  }
  lines.push_back(labels);
  for (std::uint8_t y = 0; y < H; ++y) {
    // Rows are numbered from the bottom, so the row drawn first carries the number H.
    const std::string number = std::to_string(H - y);
    const std::string lead = std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + " ";
    std::vector<term::Line> rows;
    if (compact) {
      term::Line line;
      for (std::uint8_t x = 0; x < W; ++x) {
        const std::size_t index = x + std::size_t{y} * W;
        const std::uint8_t stone = position.board[index];
        // The mark of the last move is drawn only where a stone stands, inside the branch below.
        const bool last = last_at && position.last_move->x == x && position.last_move->y == y;
        // A stone hides a letter on its point, and a letter hides the grid. The value 0 is an
        // empty point, 1 is black, and other values are drawn white.
        if (stone != 0) {
          term::Style s = on_board;
          s.with_fg(stone == 1 ? term::Color::rgb(0, 0, 0) : term::Color::rgb(255, 255, 255)).with(term::Modifier::Bold);
          line.spans.push_back({last ? "◉" : "●", s});
        } else if (const auto letter = letter_at(index)) {
          line.spans.push_back({std::string(1, *letter), letter_style});
        } else {
          line.spans.push_back({compact_glyph(W, H, x, y, is_star(stars, x, y)), grid});
        }
        // The joining cell after the last column is blank, so the grid ends at the edge.
        line.spans.push_back({x + 1 == W ? " " : "─", grid});
      }
      rows.push_back(std::move(line));
    } else {
      std::vector<PieceGrid> blocks;
      for (std::uint8_t x = 0; x < W; ++x) {
        const std::size_t index = x + std::size_t{y} * W;
        unsigned mask = 0;
        if (y > 0) mask |= kGoUp;
        if (y + 1 < H) mask |= kGoDown;
        if (x > 0) mask |= kGoLeft;
        if (x + 1 < W) mask |= kGoRight;
        PieceGrid block(pc, pr, grid);
        // For v = 3 the block is 7 by 3 and its middle is column 3, row 1.
        const std::uint16_t middle_row = pr / 2, middle_col = (pc - 1) / 2;
        // Draws an arm from the middle to a side only if the mask has it, so the lines of
        // neighbouring blocks meet and none runs past the board's edge.
        for (std::uint16_t c = 0; c < pc; ++c)
          if ((c < middle_col && (mask & kGoLeft)) || (c > middle_col && (mask & kGoRight))) block.at(c, middle_row).text = "─";
        for (std::uint16_t r = 0; r < pr; ++r)
          if ((r < middle_row && (mask & kGoUp)) || (r > middle_row && (mask & kGoDown))) block.at(middle_col, r).text = "│";
        block.at(middle_col, middle_row).text = block_glyph(mask, is_star(stars, x, y));
        const std::uint8_t stone = position.board[index];
        if (stone != 0) {
          // The stone goes over the grid already in the block, so the lines have to be drawn
          // first.
          overlay_cells(block, stone_mosaic(stone == 1), view.board_colour);
          const bool last = last_at && position.last_move->x == x && position.last_move->y == y;
          if (last) {
            term::Style dot;
            dot.with_fg(kLastMoveDot);
            // The mark goes on after the stone, which would otherwise cover it.
            centre_glyph(block, "●", dot);
          }
          if (pictures)
            placements.push_back({.svg = go_stone_svg(stone == 1),
                                  .lines = static_cast<std::uint8_t>(mask),
                                  .line_colour = {kGoGrid.a, kGoGrid.g, kGoGrid.b},
                                  .marked = last,
                                  .x = static_cast<std::uint16_t>(4 + x * pc),
                                  .y = static_cast<std::uint16_t>(1 + y * pr),
                                  .columns = pc,
                                  .rows = pr,
                                  .background = view.board_colour});
        } else if (const auto letter = letter_at(index)) {
          // Replaces just the crossing; the arms around the letter stay.
          block.at(middle_col, middle_row) = GridCell{std::string(1, *letter), letter_style};
        }
        blocks.push_back(std::move(block));
      }
      rows = join_grid_row(blocks);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // A point's number stands in its middle row, at both sides; the other rows of the block get
      // blanks of the same width. In compact form the single row is the middle.
      const bool middle = r == pr / 2;
      rows[r].spans.insert(rows[r].spans.begin(), term::Span{middle ? lead : "    ", styles.secondary});
      if (middle) rows[r].spans.push_back({" " + number, styles.secondary});
      lines.push_back(std::move(rows[r]));
    }
  }
  // The same labels close the board, so the text is H times pr rows plus 2 high.
  lines.push_back(labels);
  // The 8 cells are the lead of 4 on the left and up to 4 on the right, a space and the number.
  const std::uint16_t board_width = static_cast<std::uint16_t>(std::min<int>(W * pc + 8, area.width));
  for (std::size_t i = 0; i < lines.size() && i < area.height; ++i)
    buffer.set_line(area.x, static_cast<std::uint16_t>(area.y + i), lines[i], board_width);
  // Comes after the text lines, so the mosaic stones beneath the pictures are already in the
  // buffer.
  if (pictures)
    draw_board_pictures(*view.terminal_pictures, buffer, area.x, area.y,
                        term::Rect{area.x, area.y, board_width, area.height}, std::move(placements));

  // Leaves one column free after the board. The sum is an int, so the comparison below can test
  // for room before anything is subtracted.
  const int panel_x = W * pc + 9;
  // A panel under 12 columns is left out. A compact 19-wide board puts it at column 47, so the
  // area must be at least 59 wide.
  if (area.width > panel_x && area.width - panel_x >= 12)
    draw_go_panel(view, position, buffer, styles,
                  term::Rect{static_cast<std::uint16_t>(area.x + panel_x), area.y,
                             static_cast<std::uint16_t>(area.width - panel_x), area.height});
}

void draw_go_view(const GoView& view, term::Buffer& buffer, term::Rect area, const Theme& theme) {
  // Narrower areas would make the unsigned width wrap when the two side columns are taken off; the
  // check on the inner width guards the next subtraction in the same way.
  if (area.width < 2) return;
  const term::Rect outer{static_cast<std::uint16_t>(area.x + 1), area.y, static_cast<std::uint16_t>(area.width - 2),
                         area.height};
  const std::string name = std::filesystem::path(view.path).filename().string();
  const term::Rect inside = themed_block(buffer, theme, outer, "● " + name);
  if (inside.width < 2) return;
  const term::Rect work{static_cast<std::uint16_t>(inside.x + 1), inside.y,
                        static_cast<std::uint16_t>(inside.width - 2), inside.height};
  // A height of at least 4 leaves the body two rows or more once the key line and the message line
  // are taken off.
  if (work.height < 4 || work.width < 20) return;
  const GoStyles styles = go_styles(theme);
  const auto bottom = static_cast<std::uint16_t>(work.y + work.height - 1);
  buffer.set_line(work.x, bottom,
                  term::Line(pad_or_cut_to_width(tr(view.game ? "go.keys_game" : "go.keys_list"), work.width),
                             styles.muted),
                  work.width);
  // The message row is kept free in the body's height even without a message, so the board does
  // not jump when one appears.
  if (view.message)
    buffer.set_line(work.x, static_cast<std::uint16_t>(bottom - 1),
                    term::Line(pad_or_cut_to_width(*view.message, work.width), styles.muted), work.width);
  const term::Rect body{work.x, work.y, work.width, static_cast<std::uint16_t>(work.height - 2)};
  if (view.game) {
    draw_go_board(view, buffer, theme, body);
    return;
  }
  // One snapshot serves the whole status line; the rows are read under their own lock afterwards
  // and may already hold more games.
  draw_go_table(view, go_view_snapshot(view), buffer, body, styles);
}

}  // namespace quendral

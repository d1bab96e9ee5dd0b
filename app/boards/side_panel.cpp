/*
 * Draws the column to the right of the board. draw_side_panel gathers styled lines in one vector:
 * the heading first, then either the book table or the engine, search and move lines. What those
 * leave of the panel's height becomes the row budget for the last block, so the order of the steps
 * matters. That block is made in two stages: move_list_items turns the game into small styled
 * items, and flow_items wraps them to the width and scrolls to the selected one. The move picker
 * sends its own items through the same flow_items. Nothing reaches the buffer until the final
 * loop, which stops at the panel's height.
 */
#include "app/boards/side_panel.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/boards/board_engine.h"
#include "app/boards/book_moves.h"
#include "app/boards/game_list_state.h"
#include "app/ui/text_fit.h"
#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/chess/bridge_deal.h"
#include "core/chess/draughts_board.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

std::string tag_value(const chess::GameRecord& record, std::string_view name) {
  const auto value = record.tag(name);
  if (!value || *value == "?") return {};
  return std::string(*value);
}

std::string file_name_of(const std::string& path) {
  // File names may hold bytes that are not UTF-8 on some systems, so the name is made valid before
  // it goes into translated text.
  return to_valid_utf8(std::filesystem::path(path).filename().string());
}

std::string fixed(float value, int decimals) {
  char text[32];
  // snprintf gets the buffer size, so a very long number is cut at 31 characters instead of
  // running past the array.
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
  return text;
}

std::string right(std::string text, std::size_t width) {
  // Width is counted in screen columns, not bytes. Text that already fills the width is returned
  // uncut, which also keeps width - w from wrapping below zero.
  const std::size_t w = text_width(text);
  return w >= width ? text : std::string(width - w, ' ') + text;
}

// Words split at white space, empty pieces dropped.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t\r\n\f\v", at);
    // Only white space was left, so there is no further word.
    if (start == std::string_view::npos) break;
    const std::size_t end = text.find_first_of(" \t\r\n\f\v", start);
    words.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    at = end == std::string_view::npos ? text.size() : end;
  }
  return words;
}

// The move's own codes, and the review's mark after them unless the move
// already carries a mark of its own.
std::vector<std::uint8_t> with_review_mark(const std::vector<std::uint8_t>& nags, const std::optional<Review>& review,
                                           std::uint32_t node) {
  if (!review || std::any_of(nags.begin(), nags.end(), [](std::uint8_t n) { return n >= 1 && n <= 6; })) return nags;
  // The review is matched by node id, not by position in the list, so moves the review doesn't
  // cover, such as those of a variation, keep their own codes.
  const auto ply = std::find_if(review->plies.begin(), review->plies.end(), [&](const Ply& p) { return p.node == node; });
  if (ply == review->plies.end() || !ply->mark) return nags;
  std::vector<std::uint8_t> codes = nags;
  codes.push_back(*ply->mark);
  return codes;
}

}  // namespace

std::string elo_suffix(const chess::GameRecord& record, std::string_view tag) {
  const std::string value = tag_value(record, tag);
  return value.empty() ? std::string() : " (" + value + ")";
}

MoveListItems move_list_items(const BoardView& view, const BoardStyles& styles) {
  MoveListItems out;
  if (!view.game) return out;
  const chess::GameRecord& record = view.game->record;
  const std::vector<chess::FlatEntry>& flat = view.game->moves;
  const chess::PieceTexts texts = view_piece_texts(view.letters);
  term::Style strong = styles.normal;
  strong.with(term::Modifier::Bold);
  term::Style italic = styles.label;
  italic.with(term::Modifier::Italic);

  // Taken once before the loop, so the whole list is marked from the same state of the review.
  std::optional<Review> review;
  if (view.engine && view.engine->review) review = review_snapshot(*view.engine->review);

  // Found before the main loop, as an index into the flat entries; it becomes an item index
  // further down, because one entry can yield several items or none. It stays empty at the start
  // position and at the end of a line, where next_move_in_line gives back the index it was given.
  std::optional<std::size_t> follow_entry;
  if (view.node) {
    for (std::size_t i = 0; i < flat.size(); ++i) {
      const auto* m = std::get_if<chess::flat::Move>(&flat[i]);
      if (m && m->node == *view.node) {
        const std::size_t next = chess::next_move_in_line(flat, i);
        if (next != i) follow_entry = next;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < flat.size(); ++i) {
    const chess::FlatEntry& entry = flat[i];
    if (const auto* m = std::get_if<chess::flat::Move>(&entry)) {
      if (m->node >= record.nodes.size()) continue;
      const chess::MoveNode& node = record.nodes[m->node];
      const chess::MoveMarks marks = chess::expand_move_marks(with_review_mark(node.nags, review, m->node));
      const std::string san = view.is_chess() ? chess::localise_piece_letters(node.san, texts) : node.san;
      // Moves start out bold, which is how the main line keeps its look; moves at another depth
      // are changed to the label style below, unless the move is the current one.
      PanelItem item{m->number_label.value_or(std::string()) + san + marks.marks, strong};
      if (view.node == m->node) {
        item.style = styles.highlight;
        item.selected = true;
      } else if (node.depth != 0) {
        item.style = styles.label;
      }
      out.items.push_back(std::move(item));
      // Symbols are an item of their own, so they keep the normal style even beside a highlighted
      // move and may wrap to the next line.
      if (!marks.symbols.empty()) out.items.push_back({marks.symbols, styles.normal});
    } else if (const auto* c = std::get_if<chess::flat::Comment>(&entry)) {
      // A comment is split into words because flow_items breaks lines only between items.
      for (std::string& word : words_of(c->text)) out.items.push_back({std::move(word), italic});
    } else if (std::holds_alternative<chess::flat::VariationStart>(entry)) {
      out.items.push_back({"(", styles.label});
    } else if (std::holds_alternative<chess::flat::VariationEnd>(entry)) {
      out.items.push_back({")", styles.label});
    } else if (const auto* r = std::get_if<chess::flat::Result>(&entry)) {
      out.items.push_back({r->text, strong});
    }
    // Points at the last item made for this entry. A move with symbols gives two items, and the
    // second one is followed.
    if (follow_entry == i && !out.items.empty()) out.follow = out.items.size() - 1;
  }
  if (view.played) {
    const PlayedLine& line = *view.played;
    std::string from = tr("chess.line_start");
    // Without a valid starting node the line is described as coming from the start of the game.
    if (line.from_node && *line.from_node < record.nodes.size()) {
      const chess::MoveNode& n = record.nodes[*line.from_node];
      from = std::to_string(n.move_number) + (n.white ? "." : "…") +
             (view.is_chess() ? chess::localise_piece_letters(n.san, texts) : n.san);
    }
    out.items.push_back({"\n", styles.normal});
    out.items.push_back({tr("chess.line_from", {{"move", from}}), italic});
    out.items.push_back({"\n", styles.normal});
    for (std::size_t i = 0; i < line.moves.size(); ++i) {
      const chess::PlayedMove& m = line.moves[i];
      std::string number;
      // The first move carries a number even when Black plays it; after that only White's moves
      // do. A line starting with Black's move 12 reads "12…Nf6 13.Nc3 Bb4".
      if (i == 0) number = std::to_string(m.number) + (m.white ? "." : "…");
      else if (m.white) number = std::to_string(m.number) + ".";
      // The cursor counts moves made, so 3 highlights the item at index 2 and 0 highlights none.
      const bool at = i + 1 == line.cursor;
      out.items.push_back({number + chess::localise_piece_letters(m.san, texts), at ? styles.highlight : styles.normal, at});
    }
    out.items.push_back({"\n", styles.normal});
    out.items.push_back({tr("chess.line_keys"), styles.label});
  }
  return out;
}

std::vector<term::Line> flow_items(std::vector<PanelItem> items, std::size_t width, term::Style space_style,
                                   std::size_t rows, bool follow, std::optional<std::size_t> follow_index) {
  // lines and widths grow together: widths.back() is the number of columns used so far in
  // lines.back().
  std::vector<term::Line> lines(1);
  std::vector<std::size_t> widths(1, 0);
  std::size_t selected_line = 0;
  std::size_t follow_line = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    PanelItem& item = items[i];
    if (item.text == "\n") {
      lines.emplace_back();
      widths.push_back(0);
      continue;
    }
    const std::size_t w = text_width(item.text);
    if (!lines.back().spans.empty()) {
      // The extra 1 is the space between items. With a width of 10 and 4 columns used, a word of 5
      // fits exactly (4 + 1 + 5), while a word of 6 starts a new line. An item wider than the
      // panel still goes on a line, uncut, because an empty line skips this test.
      if (widths.back() + 1 + w > width) {
        lines.emplace_back();
        widths.push_back(0);
      } else if (item.text != ")") {
        // A closing bracket gets no space before it, so it sits right against the last move of its
        // variation.
        lines.back().spans.push_back({" ", space_style});
        widths.back() += 1;
      }
    }
    lines.back().spans.push_back({std::move(item.text), item.style});
    widths.back() += w;
    // A later selected item replaces an earlier one, so the current move of the user's own line,
    // which comes after the game's moves, decides the scrolling.
    if (item.selected) selected_line = lines.size() - 1;
    if (follow && follow_index == i) follow_line = lines.size() - 1;
  }
  // Returns before rows - 1 is formed below, which would wrap around at zero.
  if (rows == 0) return {};
  const auto a = static_cast<long long>(selected_line) - static_cast<long long>(rows >= 2 ? rows - 2 : 0);
  const auto b = static_cast<long long>(follow_line) - static_cast<long long>(rows - 1);
  // The outer min keeps the selected line from scrolling off the top when the followed item lies
  // far below. With nothing selected, selected_line is 0 and the view stays at the top.
  const std::size_t first =
      std::min<std::size_t>(selected_line, static_cast<std::size_t>(std::max<long long>({a, b, 0})));
  std::vector<term::Line> shown;
  for (std::size_t i = first; i < lines.size() && shown.size() < rows; ++i) shown.push_back(std::move(lines[i]));
  return shown;
}

void draw_side_panel(const BoardView& view, term::Buffer& buffer, const BoardStyles& styles, term::Rect area,
                     std::uint16_t board_width, const std::vector<BookMove>& book) {
  // Worked out as int, so an area narrower than the board gives a negative room and not a huge
  // one. The 2 is the gap between board and panel.
  const int room = static_cast<int>(area.width) - (board_width + 2);
  if (!view.game || room < 10) return;
  const term::Rect panel{static_cast<std::uint16_t>(area.x + board_width + 2), area.y, static_cast<std::uint16_t>(room),
                         area.height};
  const std::size_t width = panel.width;
  const chess::GameRecord& record = view.game->record;
  const chess::PieceTexts texts = view_piece_texts(view.letters);
  std::vector<term::Line> lines;
  // Pads to the full panel width, so a highlighted row is coloured right across.
  const auto text_line = [&](std::string text, term::Style style) {
    lines.emplace_back(pad_or_cut_to_width(text, width), style);
  };

  if (view.has_source()) {
    std::string first = tag_value(record, "Red");
    // The first player is looked up under "Red" and then under "White", so both kinds of record
    // fill the same heading.
    if (first.empty()) first = tag_value(record, "White");
    std::string second = tag_value(record, "Black");
    if (view.kind == GameFileKind::Bridge) {
      const chess::DealSummary deal = chess::bridge_deal_summary(record.tags);
      first = deal.north_south;
      second = deal.east_west;
    }
    text_line(first + elo_suffix(record, "WhiteElo") + " – " + second + elo_suffix(record, "BlackElo") + "  " +
                  record.result,
              styles.title);
    std::vector<std::string> facts;
    for (const char* tag : {"Event", "Site", "Date"})
      if (auto v = tag_value(record, tag); !v.empty()) facts.push_back(v);
    // The trim removes the joining space when either tag is empty, so a game with neither adds no
    // fact.
    const std::string opening(trim(tag_value(record, "ECO") + " " + tag_value(record, "Opening")));
    if (!opening.empty()) facts.push_back(opening);
    std::string joined;
    for (std::size_t i = 0; i < facts.size(); ++i) joined += (i ? " · " : "") + facts[i];
    text_line(joined, styles.label);
    if (view.kind == GameFileKind::Draughts)
      text_line(render(chess::draughts_variant_name(chess::draughts_variant_of_game(record))), styles.label);
    if (const std::string board = tag_value(record, "Board"); view.kind == GameFileKind::Bridge && !board.empty())
      text_line(tr("bridge.board_n", {{"n", board}}), styles.label);
    text_line(tr("chess.game_of", {{"n", std::to_string(view.position_index + 1)},
                                   {"total", std::to_string(view.list ? view.list->progress.count : 0)}}),
              styles.label);
  } else if (view.book_mode) {
    text_line(tr("chess.book_entries", {{"n", std::to_string(book_entry_count(view.path))}}), styles.title);
  } else {
    text_line(tr("chess.position_of", {{"n", std::to_string(view.position_index + 1)},
                                       {"total", std::to_string(view.positions.size())}}),
              styles.title);
  }
  const std::string book_name = view.book_path ? file_name_of(*view.book_path) : std::string();

  // While the picker is open, a book shows the other branch, since the candidates are drawn there.
  if (view.book_mode && !view.pick) {
    lines.emplace_back();
    if (book.empty()) text_line(tr("chess.book_none"), styles.label);
    for (std::size_t i = 0; i < book.size(); ++i) {
      const BookMove& m = book[i];
      // Fixed column widths keep the table aligned: a share of 45.5 becomes " 45.5" and a weight
      // of 120 becomes "  120".
      std::string row = pad_or_cut_to_width(chess::localise_piece_letters(m.san, texts), 8) + " " +
                        right(fixed(m.share, 1), 5) + " %  " + right(std::to_string(m.weight), 5);
      if (m.learn != 0) row += "  " + tr("chess.book_learn", {{"n", std::to_string(m.learn)}});
      text_line(row, i == view.book_row ? styles.highlight : styles.normal);
    }
  } else {
    if (view.book_path) {
      if (book.empty()) {
        text_line(tr("chess.book_out", {{"name", book_name}}), styles.label);
      } else {
        std::string moves;
        // At most eight book moves go into this one line, with shares rounded to whole percents.
        for (std::size_t i = 0; i < book.size() && i < 8; ++i)
          moves += (i ? " · " : "") + chess::localise_piece_letters(book[i].san, texts) + " " +
                   fixed(book[i].share, 0) + " %";
        text_line(tr("chess.book", {{"name", book_name}, {"moves", moves}}), styles.label);
      }
    }
    for (term::Line& line : engine_panel_lines(view, styles, width)) lines.push_back(std::move(line));
    if (std::optional<term::Line> review = review_progress_line(view, styles, width)) lines.push_back(std::move(*review));
    // The test before the subtraction gives 0 rows when the lines above already fill the panel.
    const std::size_t rows = panel.height > lines.size() ? panel.height - lines.size() : 0;
    for (term::Line& line : position_hit_lines(view, styles, width, rows)) lines.push_back(std::move(line));
    lines.emplace_back();
    // Counted again, because the search hits and the blank line have used up rows since.
    const std::size_t left = panel.height > lines.size() ? panel.height - lines.size() : 0;
    std::vector<term::Line> flowed;
    if (view.pick) {
      std::vector<PanelItem> items{{tr("chess.pick_title") + ":", styles.label}};
      const auto candidates = matching_moves(view, view.pick->typed);
      if (candidates.empty()) items.push_back({tr("chess.pick_none"), styles.label});
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        // The chosen move is also marked selected, so flow_items keeps it in view in a long list
        // of candidates.
        const bool chosen = i == view.pick->choice;
        items.push_back({chess::localise_piece_letters(candidates[i].san, texts),
                         chosen ? styles.highlight : styles.normal, chosen});
      }
      flowed = flow_items(std::move(items), width, styles.normal, left, false, std::nullopt);
    } else {
      MoveListItems list = move_list_items(view, styles);
      flowed = flow_items(std::move(list.items), width, styles.normal, left, true, list.follow);
    }
    for (auto& line : flowed) lines.push_back(std::move(line));
  }
  // The heading and engine lines are added without checking the height, so a low panel is cut off
  // here.
  for (std::size_t i = 0; i < lines.size() && i < panel.height; ++i)
    buffer.set_line(panel.x, static_cast<std::uint16_t>(panel.y + i), lines[i], width);
}

}  // namespace quendral

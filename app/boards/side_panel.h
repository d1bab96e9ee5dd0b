#pragma once
// The column beside the board: the game's players and facts, its number in
// the file, the book's moves, then the moves of the game flowing like words
// with the user's own line after them, or the move picker; in a Polyglot
// book the book's move table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/boards/board_draw.h"

namespace quendral {

// One word of flowing text; "\n" alone breaks the line.
struct PanelItem {
  std::string text;
  term::Style style;
  bool selected = false;
};

struct MoveListItems {
  std::vector<PanelItem> items;
  std::optional<std::size_t> follow;  // the item of the move after the current one
};

MoveListItems move_list_items(const BoardView& view, const BoardStyles& styles);

// The items as lines of at most `width` columns, scrolled so that the
// selected item stays in view with a row below it, and the followed item
// too when there is room.
std::vector<term::Line> flow_items(std::vector<PanelItem> items, std::size_t width, term::Style space_style,
                                   std::size_t rows, bool follow, std::optional<std::size_t> follow_index);

// " (2650)" for a rating tag that holds one, else "".
std::string elo_suffix(const chess::GameRecord& record, std::string_view tag);

void draw_side_panel(const BoardView& view, term::Buffer& buffer, const BoardStyles& styles, term::Rect area,
                     std::uint16_t board_width, const std::vector<BookMove>& book);

}  // namespace quendral

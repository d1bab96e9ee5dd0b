#pragma once
// A bordered box with titles on its top and bottom borders.

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "app/term/style.h"
#include "app/term/text.h"

namespace quendral::term {

enum class Borders : uint8_t { None = 0, Top = 1, Right = 2, Bottom = 4, Left = 8, All = 15 };
constexpr Borders operator|(Borders a, Borders b) {
  return static_cast<Borders>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool has(Borders set, Borders b) { return (static_cast<uint8_t>(set) & static_cast<uint8_t>(b)) != 0; }

struct BorderSet {
  std::string_view top_left, top_right, bottom_left, bottom_right, horizontal, vertical;

  static constexpr BorderSet plain() { return {"┌", "┐", "└", "┘", "─", "│"}; }
  static constexpr BorderSet rounded() { return {"╭", "╮", "╰", "╯", "─", "│"}; }
  static constexpr BorderSet double_line() { return {"╔", "╗", "╚", "╝", "═", "║"}; }
  static constexpr BorderSet thick() { return {"┏", "┓", "┗", "┛", "━", "┃"}; }
};

enum class TitlePosition : uint8_t { Top, Bottom };

struct Title {
  Line content;  // its alignment places it: left, centre or right of the border
  TitlePosition position = TitlePosition::Top;
};

class Block {
 public:
  Block& borders(Borders b) { borders_ = b; return *this; }
  Block& border_set(BorderSet s) { set_ = s; return *this; }
  Block& border_style(Style s) { border_style_ = s; return *this; }
  Block& style(Style s) { style_ = s; return *this; }
  Block& title(Line content, TitlePosition position = TitlePosition::Top) {
    titles_.push_back(Title{std::move(content), position});
    return *this;
  }

  // The area inside the borders.
  Rect inner(Rect area) const;
  // Lays the block's style over the area, then draws the borders in the
  // border style and the titles over them (a title's own style laid over the
  // border's). Titles on one border line sit left, centre or right between
  // the corners; several with the same place follow each other with one
  // column between them; each is cut to the room left.
  void render(Rect area, Buffer& buf) const;

 private:
  void render_titles(Rect area, Buffer& buf, TitlePosition position) const;

  Borders borders_ = Borders::All;
  BorderSet set_ = BorderSet::plain();
  Style border_style_;
  Style style_;
  std::vector<Title> titles_;
};

}  // namespace quendral::term

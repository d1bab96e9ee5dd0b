#pragma once
// A block of styled text, drawn line by line, optionally word-wrapped.

#include <optional>
#include <string_view>
#include <vector>

#include "app/term/block.h"
#include "app/term/buffer.h"
#include "app/term/text.h"

namespace quendral::term {

// Breaks one line into lines at most `width` columns wide, at spaces where it
// can: a word that does not fit moves to the next line, a word wider than
// the width is broken between characters. The spaces at which a line is
// broken go with the break, so a wrapped line starts at its word; the line's
// own leading spaces stay. Without `trim`, the spaces that end the line are
// kept as far as they fit. Styles, the line's style and its alignment are
// kept. An empty line gives one empty line; a width of 0 gives none.
std::vector<Line> wrap_line(const Line& line, size_t width, bool trim = true);

class Paragraph {
 public:
  explicit Paragraph(std::vector<Line> lines) : lines_(std::move(lines)) {}
  // One line per line-feed-separated part of `text`, all in `style`.
  explicit Paragraph(std::string_view text, Style style = {});

  Paragraph& style(Style s) { style_ = s; return *this; }
  Paragraph& alignment(Alignment a) { alignment_ = a; return *this; }
  Paragraph& wrap(bool trim = true) { wrap_ = true; trim_ = trim; return *this; }
  Paragraph& scroll(uint16_t rows) { scroll_ = rows; return *this; }
  Paragraph& block(Block b) { block_ = std::move(b); return *this; }

  // The rows the text takes at `width` (after wrapping, before scrolling).
  size_t line_count(uint16_t width) const;
  // Draws the block (when there is one), lays the style over the inner area
  // and writes the lines from the scroll row on; what does not fit is cut.
  void render(Rect area, Buffer& buf) const;

 private:
  std::vector<Line> laid_out(uint16_t width) const;

  std::vector<Line> lines_;
  Style style_;
  Alignment alignment_ = Alignment::Left;
  bool wrap_ = false;
  bool trim_ = true;
  uint16_t scroll_ = 0;
  std::optional<Block> block_;
};

}  // namespace quendral::term

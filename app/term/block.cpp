/*
 * Draws a bordered, titled box into a terminal buffer and works out the space left inside it.
 * render clips the area to the buffer, then applies the block's style and puts edges, corners and
 * titles over it in that order, because later writes replace earlier ones. render_titles handles
 * one border row per call, and inner tells the caller where its own content may go.
 */
#include "app/term/block.h"

#include "app/term/width.h"

namespace quendral::term {

Rect Block::inner(Rect area) const {
  uint16_t l = has(borders_, Borders::Left), r = has(borders_, Borders::Right);
  uint16_t t = has(borders_, Borders::Top), b = has(borders_, Borders::Bottom);
  uint16_t w = saturating_sub(area.width, static_cast<uint16_t>(l + r));
  uint16_t h = saturating_sub(area.height, static_cast<uint16_t>(t + b));
  // With no column or row left inside, the origin stays at the area's own. With all borders, x 5,
  // y 2, 10 wide and 4 high becomes x 6, y 3, 8 by 2.
  return Rect{w ? saturating_add(area.x, l) : area.x, h ? saturating_add(area.y, t) : area.y, w, h};
}

void Block::render(Rect area, Buffer& buf) const {
  area = area.intersection(buf.area());
  if (area.empty()) return;
  buf.set_style(area, style_);
  const uint16_t left = area.left(), top = area.top();
  // These are the last column and row themselves; the empty check above keeps the subtraction from
  // going below zero.
  const uint16_t right = static_cast<uint16_t>(area.right() - 1), bottom = static_cast<uint16_t>(area.bottom() - 1);
  auto put = [&](uint16_t x, uint16_t y, std::string_view s) { buf.set_string(x, y, s, border_style_); };
  // A horizontal edge is written as one run of its glyph when the glyph is
  // one cluster of one column that stays one beside itself: the same cells
  // as a write at each column, for one call instead of one a column.
  auto edge = [&](uint16_t y) {
    const std::string_view glyph = set_.horizontal;
    const std::string pair = std::string(glyph) + std::string(glyph);
    Grapheme first;
    // Two copies show whether the glyph joins with itself: if it does, the first cluster is longer
    // than one glyph and the size test fails.
    GraphemeIterator(pair).next(first);
    if (!glyph.empty() && first.valid && first.width == 1 && first.text.size() == glyph.size()) {
      const size_t columns = size_t{right} - left + 1;
      std::string run;
      run.reserve(columns * glyph.size());
      for (size_t i = 0; i < columns; ++i) run += glyph;
      buf.set_stringn(left, y, run, columns, border_style_);
    } else {
      for (uint16_t x = left; x <= right; ++x) put(x, y, glyph);
    }
  };
  if (has(borders_, Borders::Top)) edge(top);
  if (has(borders_, Borders::Bottom)) edge(bottom);
  if (has(borders_, Borders::Left))
    for (uint16_t y = top; y <= bottom; ++y) put(left, y, set_.vertical);
  if (has(borders_, Borders::Right))
    for (uint16_t y = top; y <= bottom; ++y) put(right, y, set_.vertical);
  // Corners overwrite the ends of the edges where two borders meet; a lone top border runs on
  // through both ends.
  if (has(borders_, Borders::Top) && has(borders_, Borders::Left)) put(left, top, set_.top_left);
  if (has(borders_, Borders::Top) && has(borders_, Borders::Right)) put(right, top, set_.top_right);
  if (has(borders_, Borders::Bottom) && has(borders_, Borders::Left)) put(left, bottom, set_.bottom_left);
  if (has(borders_, Borders::Bottom) && has(borders_, Borders::Right)) put(right, bottom, set_.bottom_right);
  render_titles(area, buf, TitlePosition::Top);
  render_titles(area, buf, TitlePosition::Bottom);
}

void Block::render_titles(Rect area, Buffer& buf, TitlePosition position) const {
  const uint16_t y = position == TitlePosition::Top ? area.top() : static_cast<uint16_t>(area.bottom() - 1);
  // Titles keep clear of the side borders: they may use the columns from `from` up to, but not
  // including, `to`.
  const uint16_t from = saturating_add(area.left(), has(borders_, Borders::Left));
  const uint16_t to = saturating_sub(area.right(), has(borders_, Borders::Right));
  if (to <= from) return;
  const size_t room = to - from;

  // Lays out the titles of one alignment from `start`, each cut to what is left.
  auto draw_run = [&](Alignment alignment, size_t start_offset) {
    size_t cur = from + start_offset;
    bool first = true;
    for (const auto& t : titles_) {
      if (t.position != position || t.content.alignment.value_or(Alignment::Left) != alignment) continue;
      // One column between titles, which run_width counts as well; the two have to agree for
      // centred and right-aligned titles to land in place.
      if (!first) ++cur;
      first = false;
      if (cur >= to) break;
      cur = buf.set_line(static_cast<uint16_t>(cur), y, t.content, to - cur);
    }
  };
  auto run_width = [&](Alignment alignment) {
    size_t w = 0;
    bool any = false;
    for (const auto& t : titles_)
      if (t.position == position && t.content.alignment.value_or(Alignment::Left) == alignment) {
        w += t.content.width() + (any ? 1 : 0);
        any = true;
      }
    return w;
  };
  // The left titles go last so that they stay whole when the titles crowd.
  size_t centre = run_width(Alignment::Center);
  // Titles of 5 and 7 columns make 13 with the gap, so in a room of 20 they start at 3. A run that
  // is too wide starts at 0 and is cut at its end.
  draw_run(Alignment::Center, centre >= room ? 0 : (room - centre) / 2);
  size_t right = run_width(Alignment::Right);
  draw_run(Alignment::Right, right >= room ? 0 : room - right);
  draw_run(Alignment::Left, 0);
}

}  // namespace quendral::term

#include "app/term/buffer.h"

#include <ostream>

#include "app/term/width.h"
#include "core/platform/page_prefault.h"

namespace quendral::term {

namespace {

// True when the UTF-8 text holds a character below U+0020 or in U+007F..U+009F.
bool has_control(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7f) return true;
    if (b == 0xc2 && i + 1 < s.size()) {
      unsigned char n = static_cast<unsigned char>(s[i + 1]);
      if (n >= 0x80 && n <= 0x9f) return true;
    }
  }
  return false;
}

std::string without_control(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    size_t start = pos;
    char32_t c = decode_utf8(s, pos);
    if (!is_control(c)) out.append(s.substr(start, pos - start));
  }
  return out;
}

// The cells of a row around a write over columns [from, to) of it: the
// cluster that starts before `from` and covers it, and the continuations
// after `to` whose cluster the write takes, become blanks (the cells of
// the cluster before `from` with it). A cluster takes as many cells as its
// width, so a family emoji's five continuations all go with it.
void blank_cut_clusters(Cell* row, uint32_t row_left, uint32_t row_right, uint32_t from, uint32_t to) {
  if (from < row_right && row[from - row_left].is_continuation()) {
    uint32_t k = from;
    while (k > row_left && row[k - 1 - row_left].is_continuation()) row[--k - row_left].symbol = " ";
    if (k > row_left) row[k - 1 - row_left].symbol = " ";
  }
  for (uint32_t k = to; k < row_right && row[k - row_left].is_continuation(); ++k) row[k - row_left].symbol = " ";
}

// Before every cell of `r` (inside the buffer) is written over: blanks the
// wide clusters that stand across its left and right edges, whose cells
// inside it it takes.
void clear_cut_edges(Buffer& b, Rect r) {
  const Rect area = b.area();
  if (r.left() == area.left() && r.right() == area.right()) return;
  for (uint16_t y = r.top(); y < r.bottom(); ++y)
    blank_cut_clusters(&b.at(area.left(), y), area.left(), area.right(), r.left(), r.right());
}

}  // namespace

Buffer::Buffer(Rect area) : area_(area), cells_(area.area()) {}

void Buffer::resize(Rect area) {
  area_ = area;
  const size_t count = area.area();
  if (count > cells_.capacity()) {
    // A window's cells are a few hundred kilobytes of fresh pages, all
    // written below: mapped in one call rather than a fault at each page,
    // which is most of the first frame's wait on some virtual machines.
    std::vector<Cell> fresh;
    fresh.reserve(count);
    map_pages_now(fresh.data(), count * sizeof(Cell));
    cells_.swap(fresh);
  }
  cells_.assign(count, Cell{});
}

void Buffer::clear_cut_neighbours(uint16_t x, uint16_t y, int width) {
  blank_cut_clusters(&cells_[index(area_.x, y)], area_.x, area_.right(), x, uint32_t{x} + static_cast<uint32_t>(width));
}

uint16_t Buffer::set_stringn(uint16_t x, uint16_t y, std::string_view text, size_t max_width,
                             const Style& style) {
  if (!area_.contains(Position{x, y})) return x;
  const uint32_t right = area_.right();
  const uint32_t limit = static_cast<uint32_t>(
      std::min<uint64_t>(right, uint64_t{x} + std::min<uint64_t>(max_width, 0xffff)));
  // The cells of row y, by column from the buffer's left edge.
  Cell* const row = &cells_[index(area_.x, y)];
  const uint32_t left = area_.x;
  uint32_t cur = x;
  Cell* last = nullptr;
  // One printable ASCII character (or the `length` bytes of one box-drawing
  // character) in the next cell, most of every screen: no control
  // character to take out, no wide neighbour to mend but at the edges.
  auto put_ascii = [&](const char* ch, size_t length = 1) {
    Cell& c = row[cur - left];
    if (c.is_continuation() || (cur + 1 < right && row[cur + 1 - left].is_continuation()))
      clear_cut_neighbours(static_cast<uint16_t>(cur), y, 1);
    c.symbol.assign(std::string_view(ch, length));
    c.fixed_width = 0;
    c.skip = false;
    c.set_style(style);
    last = &c;
    ++cur;
  };
  const char* const bytes = text.data();
  const size_t size = text.size();
  size_t at = 0;
  auto printable = [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return b >= 0x20 && b < 0x7f;
  };
  while (at < size) {
    // Printable ASCII before another ASCII byte (or the end) is a cluster
    // of its own, one column wide, as the grapheme walk has it: a run of
    // them is taken here without the walk, in one pass. Only the cells at
    // its edges can cut a wide cluster: those inside are all written.
    if (printable(bytes[at])) {
      size_t end = at + 1;
      while (end < size && printable(bytes[end])) ++end;
      // The last one may take a combining mark that follows.
      if (end < size && static_cast<unsigned char>(bytes[end]) >= 0x80) --end;
      const size_t n = std::min<size_t>(end - at, limit > cur ? limit - cur : 0);
      if (n > 0) {
        if (row[cur - left].is_continuation()) clear_cut_neighbours(static_cast<uint16_t>(cur), y, 1);
        if (cur + n < right && row[cur + n - left].is_continuation())
          clear_cut_neighbours(static_cast<uint16_t>(cur + n - 1), y, 1);
        Cell* c = &row[cur - left];
        for (size_t i = 0; i < n; ++i, ++c) {
          c->symbol.assign(std::string_view(bytes + at + i, 1));
          c->fixed_width = 0;
          c->skip = false;
          c->set_style(style);
        }
        last = c - 1;
        cur += static_cast<uint32_t>(n);
        at += n;
        continue;
      }
      if (end > at) break;  // no room left
    }
    // So is a box-drawing character before ASCII, another one or the end:
    // the borders of every frame.
    if (at + 3 <= size && is_frame_glyph(bytes + at) &&
        (at + 3 == size || static_cast<unsigned char>(bytes[at + 3]) < 0x80 ||
         (at + 6 <= size && is_frame_glyph(bytes + at + 3)))) {
      if (cur + 1 > limit) break;
      put_ascii(bytes + at, 3);
      at += 3;
      continue;
    }
    Grapheme g;
    GraphemeIterator(text.substr(at)).next(g);
    at += g.text.size();
    int width = g.width;
    if (g.valid && g.text.size() == 1 && width == 1) {
      if (cur + 1 > limit) break;
      put_ascii(g.text.data());
      continue;
    }
    CellText symbol;
    if (!g.valid) {
      symbol = "\xEF\xBF\xBD";  // U+FFFD
      width = 1;
    } else if (has_control(g.text)) {
      symbol = without_control(g.text);
      if (symbol.empty()) continue;
    } else {
      symbol.assign(g.text);
    }
    if (width == 0) {
      // A zero-width cluster that did not join the one before it: it belongs
      // to the last cell written, or nowhere.
      if (last) last->symbol += symbol;
      continue;
    }
    if (cur + static_cast<uint32_t>(width) > limit) break;
    const auto cx = static_cast<uint16_t>(cur);
    clear_cut_neighbours(cx, y, width);
    Cell& c = row[cur - left];
    c.symbol = std::move(symbol);
    c.fixed_width = 0;
    c.skip = false;
    c.set_style(style);
    for (int i = 1; i < width; ++i) {
      Cell& cont = row[cur + i - left];
      cont.symbol.clear();
      cont.fixed_width = 0;
      cont.skip = false;
      cont.set_style(style);
    }
    last = &c;
    cur += static_cast<uint32_t>(width);
  }
  return static_cast<uint16_t>(cur);
}

uint16_t Buffer::set_line(uint16_t x, uint16_t y, const Line& line, size_t max_width) {
  uint16_t cur = x;
  size_t left = max_width;
  for (const auto& span : line.spans) {
    if (left == 0) break;
    uint16_t end = set_stringn(cur, y, span.content, left, line.style.patch(span.style));
    left -= std::min<size_t>(left, static_cast<size_t>(end - cur));
    cur = end;
  }
  return cur;
}

void Buffer::set_style(Rect area, const Style& style) {
  Rect r = area.intersection(area_);
  if (r.empty()) return;
  for (uint16_t y = r.top(); y < r.bottom(); ++y) {
    Cell* row = &cells_[index(r.left(), y)];
    for (uint16_t k = 0; k < r.width; ++k) row[k].set_style(style);
  }
}

void Buffer::reset_area(Rect area) {
  Rect r = area.intersection(area_);
  if (r.empty()) return;
  clear_cut_edges(*this, r);
  // Row by row: the cells of a row lie side by side.
  for (uint16_t y = r.top(); y < r.bottom(); ++y) {
    Cell* row = &cells_[index(r.left(), y)];
    for (uint16_t k = 0; k < r.width; ++k) row[k].reset();
  }
}

void Buffer::set_picture(Rect area, std::string escape) {
  Rect r = area.intersection(area_);
  if (r.empty()) return;
  clear_cut_edges(*this, r);
  for (uint16_t y = r.top(); y < r.bottom(); ++y)
    for (uint16_t x = r.left(); x < r.right(); ++x) {
      Cell& c = at(x, y);
      c.symbol = " ";
      c.fixed_width = 0;
      c.skip = true;
    }
  Cell& corner = at(r.x, r.y);
  corner.symbol = std::move(escape);
  corner.fixed_width = r.width;
  corner.skip = false;
}

void strip_control_characters(Cell& c) {
  if (c.fixed_width > 0 || (c.symbol.size() == 1 && *c.symbol.data() >= 0x20 && *c.symbol.data() != 0x7f) ||
      !has_control(c.symbol))
    return;
  c.symbol = without_control(c.symbol);
  if (c.symbol.empty()) c.symbol = " ";
}

void Buffer::strip_control_characters() {
  for (auto& c : cells_) term::strip_control_characters(c);
}

std::string Buffer::row_text(uint16_t y) const {
  std::string out;
  for (uint16_t x = area_.left(); x < area_.right(); ++x)
    if (const Cell* c = cell(x, y)) out += c->symbol;
  return out;
}

}  // namespace quendral::term

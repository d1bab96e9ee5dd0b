#include "app/term/diff.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "app/term/width.h"

namespace quendral::term {

namespace {

void append_number(std::string& out, unsigned n) {
  char buf[12];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

// Cells a symbol takes on screen, and whether the terminal is sure to agree
// (a cluster of several visible characters, such as an emoji sequence, is
// drawn differently by different terminals).
struct SymbolWidth {
  int width = 0;
  bool certain = true;
};

// A cell holding one printable ASCII character or one box-drawing
// character: most cells of a frame, one column wide and written as they
// stand.
bool plain_cell(const Cell& c) {
  if (c.fixed_width > 0) return false;
  if (c.symbol.size() == 3) return is_frame_glyph(c.symbol.data());
  if (c.symbol.size() != 1) return false;
  const auto b = static_cast<unsigned char>(*c.symbol.data());
  return b >= 0x20 && b < 0x7f;
}

SymbolWidth symbol_width(const Cell& c) {
  if (c.fixed_width > 0) return {c.fixed_width, false};
  if (c.symbol.size() == 1) return {char_width(static_cast<unsigned char>(*c.symbol.data())), true};
  int sum = 0, visible = 0;
  size_t pos = 0;
  while (pos < c.symbol.size()) {
    int w = char_width(decode_utf8(c.symbol, pos));
    sum += w;
    visible += w > 0;
  }
  return {sum, visible <= 1};
}

// A cell that holds the first cell of a wide cluster, not a picture's: the
// cells it takes on screen, or 0.
int wide_cluster(const Cell& c) {
  if (plain_cell(c) || c.skip || c.is_continuation() || c.fixed_width > 0) return 0;
  const int w = symbol_width(c).width;
  return w > 1 ? w : 0;
}

// Whether the cells after cell `i` of a row of `width` cells are the
// continuations of the cluster in it, `w` cells wide.
bool whole_cluster(const Cell* row, size_t i, size_t width, int w) {
  if (i + static_cast<size_t>(w) > width) return false;
  for (size_t k = 1; k < static_cast<size_t>(w); ++k)
    if (!row[i + k].is_continuation()) return false;
  return true;
}

// Cell `i` of a row of `width` cells as it is written. A part of a wide
// cluster whose other cells a later write took (a cluster not followed by
// all its continuations, a continuation that no whole cluster before it
// covers) shows as a blank of its own look: written whole, the cluster
// would cover the cells after it, and a continuation is never written, so
// the column would keep what the terminal showed before. Any other cell is
// itself.
const Cell& as_shown(const Cell* row, size_t i, size_t width, Cell& blank) {
  const Cell& c = row[i];
  if (plain_cell(c) || c.skip || c.fixed_width > 0) return c;
  bool lone;
  if (c.is_continuation()) {
    size_t owner = i;
    while (owner > 0 && row[owner - 1].is_continuation()) --owner;
    const int w = owner > 0 ? wide_cluster(row[owner - 1]) : 0;
    lone = w == 0 || i - (owner - 1) >= static_cast<size_t>(w) || !whole_cluster(row, owner - 1, width, w);
  } else {
    const int w = symbol_width(c).width;
    lone = w > 1 && !whole_cluster(row, i, width, w);
  }
  if (!lone) return c;
  blank = c;
  blank.symbol.assign(" ");
  return blank;
}

constexpr unsigned kModifierCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// The codes that turn attributes off again: one ends both bold and dim, one
// both blinks.
struct OffCode {
  Modifier ends;
  unsigned code;
};
constexpr OffCode kOffCodes[] = {{Modifier::Bold | Modifier::Dim, 22}, {Modifier::Italic, 23},
                                 {Modifier::Underlined, 24}, {Modifier::SlowBlink | Modifier::RapidBlink, 25},
                                 {Modifier::Reversed, 27}, {Modifier::Hidden, 28}, {Modifier::CrossedOut, 29}};

void append_color(std::string& out, const Color& c, bool fg) {
  switch (c.kind) {
    case Color::Kind::Reset:
      append_number(out, fg ? 39 : 49);
      break;
    case Color::Kind::Named:
      append_number(out, (c.a < 8 ? (fg ? 30u : 40u) + c.a : (fg ? 90u : 100u) + (c.a - 8u)));
      break;
    case Color::Kind::Indexed:
      out += fg ? "38;5;" : "48;5;";
      append_number(out, c.a);
      break;
    case Color::Kind::Rgb:
      out += fg ? "38;2;" : "48;2;";
      append_number(out, c.a);
      out += ';';
      append_number(out, c.g);
      out += ';';
      append_number(out, c.b);
      break;
  }
}

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void move_to(uint16_t x, uint16_t y) {
    if (known_ && cursor_.y == y && cursor_.x == x) return;
    if (known_ && cursor_.y == y && cursor_.x < x) {
      out_ += "\x1b[";
      if (x - cursor_.x > 1) append_number(out_, x - cursor_.x);
      out_ += 'C';
    } else {
      out_ += "\x1b[";
      append_number(out_, y + 1u);
      out_ += ';';
      append_number(out_, x + 1u);
      out_ += 'H';
    }
    cursor_ = Position{x, y};
    known_ = true;
  }

  void style(const Cell& c) {
    if (c.fg == fg_ && c.bg == bg_ && c.modifiers == mods_) return;
    out_ += "\x1b[";
    // An attribute that ends is turned off by its own code, or by a reset
    // after which the colours and the attributes that stay are given again:
    // whichever is shorter. From bold text back to plain text of the same
    // colours the reset and the two 24-bit colours take some thirty bytes,
    // the off code two, and rows of a file list change between them several
    // times a row.
    if ((mods_ & ~c.modifiers) != Modifier::None) {
      const size_t at = out_.size();
      append_style(out_, c, false);
      alternative_.clear();
      append_style(alternative_, c, true);
      if (alternative_.size() <= out_.size() - at) {
        out_.resize(at);
        out_ += alternative_;
      }
    } else {
      append_style(out_, c, false);
    }
    out_ += 'm';
    fg_ = c.fg;
    bg_ = c.bg;
    mods_ = c.modifiers;
  }

  void cell(uint16_t x, uint16_t y, const Cell& c) {
    move_to(x, y);
    style(c);
    if (plain_cell(c)) {
      out_ += c.symbol.view();
      cursor_.x = static_cast<uint16_t>(x + 1);
      known_ = true;
      return;
    }
    SymbolWidth w = symbol_width(c);
    if (c.fixed_width > 0) {
      out_ += c.symbol;
    } else {
      if (!w.certain && w.width > 1) {
        // Terminals draw a cluster of several visible characters in fewer
        // columns than their widths add up to (tmux shows three people
        // joined by ZWJ in two, Hangul jamo in the columns of the first),
        // and the continuations are never written: the cluster's cells are
        // blanked first, so that none keeps what the terminal showed there
        // before, and the cells after it stay in their columns.
        out_.append(static_cast<size_t>(w.width), ' ');
        cursor_.x = static_cast<uint16_t>(std::min(x + w.width, 0xffff));
        move_to(x, y);
      }
      size_t before = out_.size();
      size_t pos = 0;
      while (pos < c.symbol.size()) {
        size_t start = pos;
        char32_t ch = decode_utf8(c.symbol, pos);
        if (is_control(ch)) continue;
        if (ch == 0xFFFD && pos == start + 1) {
          out_ += "\xEF\xBF\xBD";  // a stray byte of a broken sequence
          continue;
        }
        out_.append(c.symbol, start, pos - start);
      }
      if (out_.size() == before) {
        out_ += ' ';
        w = {1, true};
      }
    }
    cursor_.x = static_cast<uint16_t>(std::min(x + w.width, 0xffff));
    known_ = w.certain;
  }

  // `n` plain cells of one look from `x` on, written as one piece.
  void plain_run(uint16_t x, uint16_t y, const Cell* run, size_t n) {
    move_to(x, y);
    style(run[0]);
    for (size_t i = 0; i < n; ++i) {
      if (run[i].symbol.size() == 1) out_ += *run[i].symbol.data();
      else out_ += run[i].symbol.view();
    }
    cursor_.x = static_cast<uint16_t>(x + n);
    known_ = true;
  }

  // An erase from (x, y) on, in background `bg` (the terminal fills the
  // erased cells with the background in use): of `n` cells, or with `n` 0
  // to the end of the row. The cursor stays where it is.
  void erase(uint16_t x, uint16_t y, size_t n, const Color& bg) {
    move_to(x, y);
    // Shown reversed, an erase could take the foreground for its colour.
    Cell eraser;
    eraser.fg = fg_;
    eraser.bg = bg;
    eraser.modifiers = mods_ & ~Modifier::Reversed;
    style(eraser);
    out_ += "\x1b[";
    if (n == 0) {
      out_ += 'K';
      return;
    }
    if (n > 1) append_number(out_, static_cast<unsigned>(n));
    out_ += 'X';
  }

  // The parameters that take the terminal from the style in use to `c`'s,
  // each after a ';' but the first, onto `into`: from a reset, or by turning
  // off the attributes that end.
  void append_style(std::string& into, const Cell& c, bool from_reset) const {
    const size_t first = into.size();
    auto separate = [&] {
      if (into.size() != first) into += ';';
    };
    auto add = [&](unsigned code) {
      separate();
      append_number(into, code);
    };
    Modifier to_add = c.modifiers & ~mods_;
    if (from_reset) {
      into += '0';
      to_add = c.modifiers;
    } else {
      const Modifier removed = mods_ & ~c.modifiers;
      for (const OffCode& off : kOffCodes) {
        if ((removed & off.ends) == Modifier::None) continue;
        add(off.code);
        to_add |= c.modifiers & off.ends;  // the one of a pair that stays
      }
    }
    for (unsigned i = 0; i < 9; ++i)
      if (has(to_add, static_cast<Modifier>(1u << i))) add(kModifierCodes[i]);
    if (from_reset ? c.fg != Color{} : c.fg != fg_) {
      separate();
      append_color(into, c.fg, true);
    }
    if (from_reset ? c.bg != Color{} : c.bg != bg_) {
      separate();
      append_color(into, c.bg, false);
    }
  }

  void finish() {
    if (fg_ != Color{} || bg_ != Color{} || mods_ != Modifier::None) out_ += "\x1b[0m";
  }

 private:
  std::string& out_;
  Position cursor_;
  bool known_ = false;
  Color fg_, bg_;
  Modifier mods_ = Modifier::None;
  std::string alternative_;  // the other way to a style, kept for its room
};

// Whether a row writes nothing: its cells hold the same bytes as the
// frame before's, and none is to be written whatever it held. Most rows of
// a frame are unchanged, and one comparison of their bytes costs far less
// than a comparison and a width of each cell. Equal bytes are equal cells
// (the fields lie without gaps, and a text on the heap is reached through
// its address); unequal ones are compared cell by cell.
bool same_row(const Cell* cur, const Cell* prev, size_t width) {
  if (std::memcmp(static_cast<const void*>(cur), static_cast<const void*>(prev), width * sizeof(Cell)) != 0)
    return false;
  for (size_t i = 0; i < width; ++i)
    if (cur[i].always) return false;
  return true;
}

// Blanks in a row that a move past is no longer than: "\x1b[5C".
constexpr size_t kBlanksWorthAMove = 5;

// The attributes a blank shows: on a space only these are seen.
constexpr Modifier kSeenOnBlank = Modifier::Underlined | Modifier::Reversed | Modifier::CrossedOut;

// A cell that shows as a cell the terminal erased in background `bg` (its
// foreground and unseen attributes aside), and that need not be written
// after such an erase.
bool erased_blank(const Cell& c, const Color& bg) {
  return c.bg == bg && !c.always && !c.skip && c.fixed_width == 0 && c.symbol.size() == 1 &&
         *c.symbol.data() == ' ' && (c.modifiers & kSeenOnBlank) == Modifier::None;
}

// The background most blank cells of `cells` have.
Color commonest_blank_background(const std::vector<Cell>& cells) {
  // A frame has few backgrounds: a short list, counted as met.
  struct Count {
    Color bg;
    size_t n;
  };
  Count counts[8];
  size_t kinds = 0;
  size_t k = 0;  // the kind of the blank before: most blanks lie in runs of one background
  for (const Cell& c : cells) {
    if (c.symbol.size() != 1 || *c.symbol.data() != ' ') continue;
    if (k >= kinds || counts[k].bg != c.bg) {
      k = 0;
      while (k < kinds && counts[k].bg != c.bg) ++k;
      if (k == kinds) {
        if (kinds == std::size(counts)) continue;
        counts[kinds++] = Count{c.bg, 0};
      }
    }
    ++counts[k].n;
  }
  Color best;
  size_t most = 0;
  for (size_t k = 0; k < kinds; ++k)
    if (counts[k].n > most) {
      most = counts[k].n;
      best = counts[k].bg;
    }
  return best;
}

}  // namespace

std::string render_diff(const Buffer& prev, const Buffer& cur, bool full, WholeFrame whole_frame) {
  std::string out;
  const Rect a = cur.area();
  const bool comparable = prev.area() == a;
  // Nothing to compare with: every cell is written.
  const bool whole = full || !comparable;
  // A whole frame: about a byte and a half a cell, colours and moves among them.
  if (whole) out.reserve(static_cast<size_t>(a.width) * a.height * 2);
  // A whole frame also starts from known attributes, whatever was written before.
  if (full) out += "\x1b[0m";
  Writer w(out);
  // Blanks of the commonest background are erased rather than written.
  const bool erase = whole && whole_frame == WholeFrame::EraseBlanks;
  const Color erased_bg = erase ? commonest_blank_background(cur.cells()) : Color{};
  const Cell* cells = cur.cells().data();
  const Cell* before = comparable ? prev.cells().data() : nullptr;
  size_t at = 0;
  Cell lone, lone_before;  // room for a lone half of a wide cluster, as a blank
  for (uint16_t y = a.top(); y < a.bottom(); ++y) {
    if (!full && before && same_row(cells + at, before + at, a.width)) {
      at += a.width;
      continue;
    }
    int to_skip = 0;      // cells covered by a wide cluster just written
    int invalidated = 0;  // cells to write again because a wide cluster before them changed
    // After an erase, blanks as it left them are not written where the
    // move past them is shorter: a run of them long enough, or the rest of
    // the row.
    auto skipped_blanks = [&](size_t from, uint16_t col) -> size_t {
      size_t n = 0;
      while (col + n < a.right() && erased_blank(cells[from + n], erased_bg)) ++n;
      return n >= kBlanksWorthAMove || (n > 0 && col + n == a.right()) ? n : 0;
    };
    size_t blanks_ahead = 0;  // the run of them a run of text stopped before
    // The row is erased from its first run of such blanks on, once: what
    // lies after that run is written after the erase. A row at a time
    // rather than the whole screen at once, so that a terminal that shows
    // each piece of output as it reads it (tmux) has the top rows' cells
    // to fill before the first piece, not every cell of the screen. Where
    // a picture covers cells of the row further on, an erase to the end
    // would take its part of the row with it: the runs before the last
    // covered cell are erased one at a time, each just its own cells.
    bool row_erased = false;
    size_t picture_end = 0;  // the column after the row's last covered cell
    if (erase)
      for (size_t i = a.width; i > 0; --i)
        if (cells[at + i - 1].skip) {
          picture_end = i;
          break;
        }
    const size_t row_start = at;
    for (uint16_t x = a.left(); x < a.right(); ++x, ++at) {
      const Cell& c = cells[at];
      if (erase && to_skip == 0) {
        const size_t n = blanks_ahead > 0 ? blanks_ahead : skipped_blanks(at, x);
        blanks_ahead = 0;
        if (n > 0) {
          if (size_t{x} - a.left() < picture_end) {
            w.erase(x, y, n, erased_bg);
          } else if (!row_erased) {
            w.erase(x, y, 0, erased_bg);
            row_erased = true;
          }
          x = static_cast<uint16_t>(x + n - 1);
          at += n - 1;
          continue;
        }
      }
      if (whole && to_skip == 0 && !c.skip && plain_cell(c)) {
        // Every cell is written: a run of plain cells of one look goes as one piece.
        size_t n = 1;
        while (x + n < a.right()) {
          const Cell& next = cells[at + n];
          if (next.skip || !plain_cell(next) || next.fg != c.fg || next.bg != c.bg || next.modifiers != c.modifiers)
            break;
          if (erase && (blanks_ahead = skipped_blanks(at + n, static_cast<uint16_t>(x + n))) > 0) break;
          ++n;
        }
        w.plain_run(x, y, &c, n);
        x = static_cast<uint16_t>(x + n - 1);
        at += n - 1;
        continue;
      }
      // Both frames' cells as they are written, lone halves of wide clusters blank.
      const size_t col = at - row_start;
      const Cell& shown = as_shown(cells + row_start, col, a.width, lone);
      const Cell* p = before ? &as_shown(before + row_start, col, a.width, lone_before) : nullptr;
      const bool changed = full || !p || shown != *p || shown.always;
      const int cw = plain_cell(shown) ? 1 : shown.is_continuation() ? 0 : symbol_width(shown).width;
      const int pw = !changed ? cw
                     : !p       ? 0
                     : plain_cell(*p) ? 1
                     : p->is_continuation() ? 0
                                            : symbol_width(*p).width;
      if (!shown.skip && !shown.is_continuation() && to_skip == 0 && (changed || invalidated > 0))
        w.cell(x, y, shown);
      if (to_skip > 0) --to_skip;
      to_skip = std::max(to_skip, cw - 1);
      invalidated = std::max(std::max(cw, pw), invalidated) - 1;
      if (invalidated < 0) invalidated = 0;
    }
  }
  w.finish();
  return out;
}

}  // namespace quendral::term

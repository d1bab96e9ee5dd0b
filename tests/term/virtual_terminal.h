#pragma once
// A small terminal for tests: understands exactly what the screen writes
// (cursor positioning, moves to the right, colours and attributes, cursor
// show/hide, the erase of the whole screen, of the rest of a row and of a
// number of cells) and keeps the resulting cells. Anything else fails the test.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/term/buffer.h"
#include "app/term/width.h"

namespace quendral::term::testing_vt {

class VirtualTerminal {
 public:
  VirtualTerminal(uint16_t w, uint16_t h) : w_(w), h_(h), cells_(size_t{w} * h) {}

  const Cell& at(uint16_t x, uint16_t y) const { return cells_[size_t{y} * w_ + x]; }
  bool cursor_visible() const { return cursor_visible_; }
  // How many times the whole screen, the rest of a row or cells were erased.
  int erases() const { return erases_; }
  Position cursor() const { return Position{x_, y_}; }
  // From now on a cluster of several visible characters (an emoji
  // sequence, Hangul jamo) is drawn in at most two columns, as tmux draws
  // them, whatever its characters' widths add up to; and a cluster written
  // right after one that ends in a joiner (U+200D) joins that one's cell
  // and takes no column of its own, as tmux joins it.
  void draw_joined_clusters_narrower() { narrow_joined_ = true; }

  void feed(std::string_view out) {
    size_t i = 0;
    while (i < out.size()) {
      if (out[i] == '\x1b') {
        i = sequence(out, i);
        continue;
      }
      size_t j = out.find('\x1b', i);
      if (j == std::string_view::npos) j = out.size();
      text(out.substr(i, j - i));
      i = j;
    }
  }

  // Every cell agrees with `b` in symbol, colours and attributes (the right
  // halves of wide characters and skipped cells are not compared); a blank
  // as a person sees it: its background and the attributes a space shows.
  // A cell of a wide cluster that the terminal drew narrower shows a blank.
  void expect_shows(const Buffer& b) const {
    constexpr Modifier seen_on_blank = Modifier::Underlined | Modifier::Reversed | Modifier::CrossedOut;
    for (uint16_t y = 0; y < h_; ++y)
      for (uint16_t x = 0; x < w_; ++x) {
        const Cell& want = b.at(x, y);
        const Cell& got = at(x, y);
        if (want.is_continuation() && !got.is_continuation()) {
          EXPECT_EQ(got.symbol, " ") << "in a cell of a cluster drawn narrower at " << x << "," << y;
        }
        if (want.is_continuation() || want.skip) continue;
        EXPECT_EQ(got.symbol, want.symbol) << "at " << x << "," << y;
        if (want.symbol == " " && (want.modifiers & seen_on_blank) == Modifier::None) {
          EXPECT_EQ(got.bg, want.bg) << "at " << x << "," << y;
          EXPECT_EQ(got.modifiers & seen_on_blank, Modifier::None) << "at " << x << "," << y;
          continue;
        }
        EXPECT_EQ(got.fg, want.fg) << "at " << x << "," << y;
        EXPECT_EQ(got.bg, want.bg) << "at " << x << "," << y;
        EXPECT_EQ(got.modifiers, want.modifiers) << "at " << x << "," << y;
      }
  }

 private:
  void text(std::string_view s) {
    GraphemeIterator it(s);
    for (Grapheme g; it.next(g);) {
      for (unsigned char ch : g.text) ASSERT_GE(ch, 0x20) << "control byte written to the terminal";
      if (narrow_joined_ && joiner_owner_ && x_ == joiner_end_.x && y_ == joiner_end_.y) {
        cells_[*joiner_owner_].symbol.assign(cells_[*joiner_owner_].symbol.str() + std::string(g.text));
        joiner_owner_.reset();
        continue;
      }
      joiner_owner_.reset();
      int w = g.width == 0 ? 1 : g.width;
      if (narrow_joined_ && w > 2) {
        int visible = 0;
        for (size_t pos = 0; pos < g.text.size();) visible += char_width(decode_utf8(g.text, pos)) > 0;
        if (visible > 1) w = 2;
      }
      ASSERT_LE(x_ + w, w_) << "text written past the right edge";
      // Like a real terminal, writing over part of a wide character erases all of it.
      Cell* row = &cells_[size_t{y_} * w_];
      if (row[x_].is_continuation()) {
        uint16_t k = x_;
        while (k > 0 && row[k - 1].is_continuation()) row[--k].symbol = " ";
        if (k > 0) row[k - 1].symbol = " ";
      }
      for (uint16_t k = static_cast<uint16_t>(x_ + w); k < w_ && row[k].is_continuation(); ++k) row[k].symbol = " ";
      Cell& c = row[x_];
      c.symbol = std::string(g.text);
      c.fg = fg_;
      c.bg = bg_;
      c.modifiers = mods_;
      // A cluster takes the columns its characters' widths add up to.
      for (int k = 1; k < w; ++k) row[x_ + k] = Cell{"", fg_, bg_, mods_};
      if (g.text.ends_with("\u200D")) joiner_owner_ = size_t{y_} * w_ + x_;
      x_ = static_cast<uint16_t>(x_ + w);
      joiner_end_ = Position{x_, y_};
    }
  }

  static std::vector<int> params(std::string_view p) {
    std::vector<int> v;
    int cur = 0;
    bool any = false;
    for (char c : p) {
      if (c == ';') {
        v.push_back(any ? cur : 0);
        cur = 0;
        any = false;
      } else {
        cur = cur * 10 + (c - '0');
        any = true;
      }
    }
    v.push_back(any ? cur : 0);
    return v;
  }

  size_t sequence(std::string_view out, size_t i) {
    EXPECT_LT(i + 1, out.size());
    EXPECT_EQ(out[i + 1], '[') << "only CSI sequences are expected";
    size_t j = i + 2;
    while (j < out.size() && (out[j] == ';' || out[j] == '?' || (out[j] >= '0' && out[j] <= '9'))) ++j;
    EXPECT_LT(j, out.size()) << "cut-off sequence";
    if (j >= out.size()) return out.size();
    std::string_view p = out.substr(i + 2, j - i - 2);
    char f = out[j];
    if (p == "?25" && (f == 'h' || f == 'l')) {
      cursor_visible_ = f == 'h';
    } else if (f == 'H') {
      auto v = params(p);
      EXPECT_EQ(v.size(), 2u);
      y_ = static_cast<uint16_t>(v[0] - 1);
      x_ = static_cast<uint16_t>(v[1] - 1);
    } else if (f == 'C') {
      auto v = params(p);
      x_ = static_cast<uint16_t>(x_ + (v[0] == 0 ? 1 : v[0]));
    } else if (f == 'm') {
      sgr(params(p));
    } else if (f == 'J' && p == "2") {
      // An erase of the whole screen, in the background in use (as xterm).
      ++erases_;
      for (Cell& c : cells_) c = Cell{" ", Color{}, bg_, Modifier::None};
    } else if (f == 'X') {
      // An erase of n cells from the cursor on, which stays where it is.
      ++erases_;
      auto v = params(p);
      const int n = v[0] == 0 ? 1 : v[0];
      Cell* row = &cells_[size_t{y_} * w_];
      for (uint16_t x = x_; x < w_ && x < x_ + n; ++x) row[x] = Cell{" ", Color{}, bg_, Modifier::None};
    } else if (f == 'K' && p.empty()) {
      // An erase from the cursor to the end of its row, in the background
      // in use; a wide character cut in half goes whole.
      ++erases_;
      Cell* row = &cells_[size_t{y_} * w_];
      if (x_ < w_ && row[x_].is_continuation()) {
        uint16_t k = x_;
        while (k > 0 && row[k - 1].is_continuation()) --k;
        for (; k > 0 && k <= x_; ++k) row[k - 1].symbol = " ";
      }
      for (uint16_t x = x_; x < w_; ++x) row[x] = Cell{" ", Color{}, bg_, Modifier::None};
    } else {
      ADD_FAILURE() << "unexpected sequence final " << f;
    }
    return j + 1;
  }

  void sgr(const std::vector<int>& v) {
    for (size_t k = 0; k < v.size(); ++k) {
      int n = v[k];
      if (n == 0) {
        fg_ = bg_ = Color{};
        mods_ = Modifier::None;
      } else if (n >= 1 && n <= 9) {
        mods_ |= static_cast<Modifier>(1u << (n - 1));
      } else if (n == 22) {
        mods_ &= ~(Modifier::Bold | Modifier::Dim);
      } else if (n == 25) {
        mods_ &= ~(Modifier::SlowBlink | Modifier::RapidBlink);
      } else if (n >= 23 && n <= 29 && n != 26) {
        mods_ &= ~static_cast<Modifier>(1u << (n - 21));
      } else if (n >= 30 && n <= 37) {
        fg_ = Color::named(static_cast<NamedColor>(n - 30));
      } else if (n >= 90 && n <= 97) {
        fg_ = Color::named(static_cast<NamedColor>(n - 90 + 8));
      } else if (n >= 40 && n <= 47) {
        bg_ = Color::named(static_cast<NamedColor>(n - 40));
      } else if (n >= 100 && n <= 107) {
        bg_ = Color::named(static_cast<NamedColor>(n - 100 + 8));
      } else if (n == 39) {
        fg_ = Color{};
      } else if (n == 49) {
        bg_ = Color{};
      } else if ((n == 38 || n == 48) && k + 1 < v.size()) {
        Color c;
        if (v[k + 1] == 5) {
          c = Color::indexed(static_cast<uint8_t>(v[k + 2]));
          k += 2;
        } else {
          c = Color::rgb(static_cast<uint8_t>(v[k + 2]), static_cast<uint8_t>(v[k + 3]),
                         static_cast<uint8_t>(v[k + 4]));
          k += 4;
        }
        (n == 38 ? fg_ : bg_) = c;
      } else {
        ADD_FAILURE() << "unexpected SGR parameter " << n;
      }
    }
  }

  uint16_t w_, h_;
  std::vector<Cell> cells_;
  uint16_t x_ = 0, y_ = 0;
  Color fg_, bg_;
  Modifier mods_ = Modifier::None;
  bool cursor_visible_ = false;
  bool narrow_joined_ = false;
  // The cell of the last cluster written when it ends in a joiner, and
  // where the cursor stood after it.
  std::optional<size_t> joiner_owner_;
  Position joiner_end_;
  int erases_ = 0;
};

}  // namespace quendral::term::testing_vt

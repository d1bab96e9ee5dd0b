#include "app/term/diff.h"

#include <gtest/gtest.h>

#include <random>

#include "app/term/erase_background.h"
#include "app/term/screen.h"
#include "tests/term/virtual_terminal.h"

namespace quendral::term {
namespace {

using testing_vt::VirtualTerminal;

Style fg(Color c) { return Style{c, std::nullopt, Modifier::None, Modifier::None}; }

size_t count(std::string_view hay, std::string_view needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string_view::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

class RenderDiffWhole : public ::testing::TestWithParam<WholeFrame> {};

INSTANTIATE_TEST_SUITE_P(BothWays, RenderDiffWhole, ::testing::Values(WholeFrame::EveryCell, WholeFrame::EraseBlanks),
                         [](const ::testing::TestParamInfo<WholeFrame>& info) {
                           return info.param == WholeFrame::EveryCell ? "EveryCell" : "EraseBlanks";
                         });

TEST_P(RenderDiffWhole, ChangedFramesReachTheTerminalExactly) {
  // Random frames of narrow and wide clusters, colours and attributes, and
  // an area cleared over them as a dialog clears its own, its edges
  // wherever they fall: after every whole frame and every diff, the
  // terminal shows the newest frame, whole frames written cell by cell or
  // with their blanks erased.
  const char* symbols[] = {"a", "b", " ", " ", " ", "中", "é", "e\xCC\x81", "\xF0\x9F\x98\x80", "─"};
  const Color colors[] = {Color::reset(), Color::named(NamedColor::Red), Color::named(NamedColor::LightCyan),
                          Color::indexed(200), Color::rgb(1, 2, 3)};
  const Modifier mods[] = {Modifier::None, Modifier::Bold, Modifier::Dim | Modifier::Underlined,
                           Modifier::Reversed, Modifier::Italic | Modifier::Bold};
  std::mt19937 rng(7);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const Rect area{0, 0, 16, 4};
  VirtualTerminal vt(16, 4);
  Buffer prev(area);
  bool full = true;
  for (int frame = 0; frame < 40; ++frame) {
    Buffer cur = prev;
    for (int k = 0; k < 6; ++k) {
      Style s;
      s.fg = colors[pick(5)];
      s.bg = colors[pick(5)];
      s.add = mods[pick(5)];
      s.remove = ~s.add;
      std::string text;
      for (size_t n = 1 + pick(8); n > 0; --n) text += symbols[pick(std::size(symbols))];
      cur.set_string(static_cast<uint16_t>(pick(16)), static_cast<uint16_t>(pick(4)), text, s);
    }
    if (frame % 2 == 1)
      cur.reset_area(Rect{static_cast<uint16_t>(1 + pick(12)), static_cast<uint16_t>(pick(3)),
                          static_cast<uint16_t>(1 + pick(4)), static_cast<uint16_t>(1 + pick(3))});
    // Now and then a whole frame, or one after a window of another size:
    // every cell written, runs of plain cells as one piece.
    const Buffer other_size(Rect{0, 0, 5, 2});
    vt.feed(render_diff(frame % 7 == 6 ? other_size : prev, cur, full, GetParam()));
    vt.expect_shows(cur);
    if (HasFailure()) {
      ADD_FAILURE() << "frame " << frame;
      return;
    }
    prev = cur;
    full = frame % 5 == 4;
  }
}

// A cell written by hand over one half of a wide cluster (past set_string,
// which mends the other half itself): the half left alone shows as a blank,
// after any frame before and in a whole frame alike, and every other cell
// stands in its own column.
TEST(RenderDiff, AHalfOfAWideClusterLeftAloneIsWrittenAsABlank) {
  struct Case {
    const char* what;
    uint16_t x;
    const char* symbol;
    const char* shown;
  } cases[] = {
      {"a letter over a right half", 1, "x", " x文中"},
      {"a letter over a left half", 2, "y", "中y 中"},
      {"a frame's line over the last right half", 5, "\u2502", "中文 \u2502"},
  };
  auto shown_row = [](const VirtualTerminal& vt) {
    std::string row;
    for (uint16_t x = 0; x < 6; ++x) row += vt.at(x, 0).symbol;
    return row;
  };
  const Rect area{0, 0, 6, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Buffer cur(area);
    cur.set_string(0, 0, "中文中", Style{});
    cur.at(c.x, 0).symbol = c.symbol;
    for (const char* earlier : {"", "abcdef", "中文中"}) {
      SCOPED_TRACE(std::string("after \"") + earlier + "\"");
      Buffer prev(area);
      prev.set_string(0, 0, earlier, Style{});
      VirtualTerminal vt(6, 1);
      vt.feed(render_diff(Buffer(), prev, true));
      vt.feed(render_diff(prev, cur, false));
      EXPECT_EQ(shown_row(vt), c.shown);
    }
    for (const WholeFrame whole : {WholeFrame::EveryCell, WholeFrame::EraseBlanks}) {
      VirtualTerminal vt(6, 1);
      vt.feed(render_diff(Buffer(), cur, true, whole));
      EXPECT_EQ(shown_row(vt), c.shown);
    }
  }
}

TEST(RenderDiff, AWholeFrameErasesItsBlanksRowByRow) {
  // Two panels in blue, mostly blank: each row is erased in blue from its
  // first long run of blue blanks on, long runs and the ends of rows are not
  // written, a short run between words is (its move would be longer). No
  // erase of the whole screen: a terminal that shows each piece as it reads
  // it would first fill every cell.
  const Color blue = Color::rgb(0, 0, 170);
  const Color cyan = Color::rgb(0, 170, 170);
  Style panel;
  panel.with_bg(blue).with_fg(Color::rgb(85, 255, 255));
  Buffer prev, cur(Rect{0, 0, 40, 6});
  cur.set_style(cur.area(), panel);
  cur.set_string(0, 0, "║ name   size ║", panel);
  cur.set_string(20, 0, "║", panel);
  Style bar;
  bar.with_bg(cyan);
  cur.set_string(0, 5, "F1 Help", bar);
  // Blanks that show more than their background are written.
  Style underlined = panel;
  underlined.with(Modifier::Underlined);
  cur.set_string(30, 2, "      ", underlined);
  cur.at(10, 3).always = true;

  const std::string erased = render_diff(prev, cur, true, WholeFrame::EraseBlanks);
  const std::string every = render_diff(prev, cur, true, WholeFrame::EveryCell);
  EXPECT_EQ(count(erased, "\x1b[2J"), 0u) << erased;
  // Row 0 from the blanks after its words, rows 1 to 4 from their start;
  // the bar's row writes every cell it has and erases the rest in blue.
  EXPECT_NE(erased.find("size \xE2\x95\x91\x1b[K"), std::string::npos) << erased;
  EXPECT_NE(erased.find("\x1b[2;1H\x1b[K"), std::string::npos) << erased;
  EXPECT_EQ(count(erased, "\x1b[K"), 6u) << erased;
  EXPECT_LT(erased.size() * 5, every.size() * 3) << erased;
  EXPECT_NE(erased.find("name   size"), std::string::npos) << erased;
  EXPECT_EQ(erased.find("        "), std::string::npos) << erased;
  for (const std::string& out : {erased, every}) {
    VirtualTerminal vt(40, 6);
    vt.feed(out);
    vt.expect_shows(cur);
    EXPECT_EQ(vt.at(30, 2).modifiers & Modifier::Underlined, Modifier::Underlined);
    EXPECT_EQ(vt.at(3, 5).bg, cyan);
  }
  VirtualTerminal vt(40, 6);
  vt.feed(every);
  EXPECT_EQ(vt.erases(), 0);

  // Mostly the terminal's own background: the erase is in it.
  Buffer plain(Rect{0, 0, 40, 3});
  plain.set_string(2, 1, "x", panel);
  const std::string out = render_diff(prev, plain, true, WholeFrame::EraseBlanks);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[1;1H\x1b[K", 0), 0u) << out;
  VirtualTerminal small(40, 3);
  small.feed(out);
  small.expect_shows(plain);
}

TEST(RenderDiff, WritesOnlyTheChangedCells) {
  Buffer prev(Rect{0, 0, 20, 2}), cur(Rect{0, 0, 20, 2});
  prev.set_string(0, 1, "hello world", Style{});
  cur.set_string(0, 1, "hello World", Style{});
  std::string out = render_diff(prev, cur, false);
  EXPECT_EQ(out, "\x1b[2;7HW");
  EXPECT_EQ(render_diff(cur, cur, false), "");

  // Two changes on one row: the second is reached with a move to the right.
  cur.set_string(10, 1, "D", Style{});
  out = render_diff(prev, cur, false);
  EXPECT_EQ(out, "\x1b[2;7HW\x1b[3CD");
}

TEST(RenderDiff, AColourChangeAloneRewritesThatCell) {
  Buffer prev(Rect{0, 0, 5, 1}), cur(Rect{0, 0, 5, 1});
  prev.set_string(0, 0, "abc", Style{});
  cur.set_string(0, 0, "abc", Style{});
  cur.set_style(Rect{1, 0, 1, 1}, fg(Color::rgb(255, 0, 16)));
  EXPECT_EQ(render_diff(prev, cur, false), "\x1b[1;2H\x1b[38;2;255;0;16mb\x1b[0m");
}

// An attribute that ends is turned off by its own code, or by a reset and
// the rest of the style again, whichever is shorter; either way the
// terminal shows the second cell as drawn.
TEST(RenderDiff, DroppingAnAttributeTakesTheShorterWayToTheNextStyle) {
  const Color blue = Color::named(NamedColor::Blue);
  const Color cyan = Color::rgb(85, 255, 255), navy = Color::rgb(0, 0, 170);
  struct Case {
    const char* what;
    Modifier first, second;
    Color fg, bg;
    const char* between;  // what the second cell's style is written as
  };
  const Case cases[] = {
      {"bold ends, colours stay", Modifier::Bold, Modifier::None, cyan, navy, "\x1b[22m"},
      {"bold ends, dim stays", Modifier::Bold | Modifier::Dim, Modifier::Dim, Color{}, blue, "\x1b[22;2m"},
      {"both blinks end, one begins", Modifier::SlowBlink, Modifier::RapidBlink, cyan, Color{}, "\x1b[25;6m"},
      {"italic ends, reversed stays", Modifier::Italic | Modifier::Reversed, Modifier::Reversed, cyan, navy,
       "\x1b[23m"},
      {"everything ends on default colours", Modifier::Bold | Modifier::Italic | Modifier::Underlined |
           Modifier::CrossedOut, Modifier::None, Color{}, Color{}, "\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Buffer prev(Rect{0, 0, 2, 1}), cur(Rect{0, 0, 2, 1});
    Style first = fg(c.fg).with_bg(c.bg), second = first;
    first.with(c.first);
    second.without(c.first).with(c.second);
    cur.set_string(0, 0, "x", first);
    cur.set_string(1, 0, "y", second);
    std::string out = render_diff(prev, cur, false);
    VirtualTerminal vt(2, 1);
    vt.feed(out);
    vt.expect_shows(cur);
    const std::string between = std::string(c.between) + "y";
    EXPECT_NE(out.find(between), std::string::npos) << out;
  }
}

TEST(RenderDiff, NoControlByteOfTheTextReachesTheTerminal) {
  Buffer prev(Rect{0, 0, 30, 2}), cur(Rect{0, 0, 30, 2});
  cur.set_string(0, 0, "name\x1b]0;title\x07\x1b[2J\r\x9b" "end", fg(Color::named(NamedColor::Red)));
  cur.at(0, 1).symbol = "\x1bx";  // symbols set by hand, past set_string
  cur.at(1, 1).symbol = "\x1b";
  std::string out = render_diff(prev, cur, true);
  // The virtual terminal fails on any control byte outside the screen's own
  // sequences and on any sequence the screen does not write itself.
  VirtualTerminal vt(30, 2);
  vt.feed(out);
  EXPECT_EQ(count(out, "\x07"), 0u);
  EXPECT_EQ(count(out, "\r"), 0u);
  EXPECT_EQ(count(out, "\x1b]"), 0u);
  EXPECT_EQ(count(out, "\x1b[2J"), 0u);
  EXPECT_EQ(vt.at(0, 1).symbol, "x");
  EXPECT_EQ(vt.at(1, 1).symbol, " ");
}

TEST(RenderDiff, PicturesAreWrittenWholeAndTheirCoveredCellsNever) {
  Buffer prev(Rect{0, 0, 6, 3}), cur(Rect{0, 0, 6, 3});
  cur.set_picture(Rect{1, 0, 3, 2}, "\x1b_Gpic\x1b\\");
  cur.set_string(4, 0, "z", Style{});
  std::string out = render_diff(prev, cur, true);
  EXPECT_EQ(count(out, "\x1b_Gpic\x1b\\"), 1u);
  // After the picture the cursor position is not trusted: the next cell is placed explicitly.
  EXPECT_NE(out.find("\x1b_Gpic\x1b\\\x1b[1;5Hz"), std::string::npos) << out;
  // 18 cells, 5 of them covered by the picture and one holding it: 12 blanks and "z".
  EXPECT_EQ(count(out, " "), 11u);

  // With the blanks erased the picture is written again, its covered cells still never.
  out = render_diff(prev, cur, true, WholeFrame::EraseBlanks);
  EXPECT_EQ(count(out, "\x1b_Gpic\x1b\\"), 1u);
  EXPECT_NE(out.find("\x1b_Gpic\x1b\\\x1b[1;5Hz"), std::string::npos) << out;
  // Of the 12 blanks only the one before the picture on each of its rows
  // is written: a move past it would be longer.
  EXPECT_EQ(count(out, " "), 2u);

  // A picture drawn into the cells (sixel) is not erased by the rows below
  // its top: their blanks before it are erased as a run of their own, those
  // after it to the end of the row.
  Buffer wide(Rect{0, 0, 16, 3});
  wide.set_picture(Rect{8, 0, 3, 2}, "\x1b_Gpic\x1b\\");
  out = render_diff(prev, wide, true, WholeFrame::EraseBlanks);
  EXPECT_NE(out.find("\x1b[2;1H\x1b[8X\x1b[11C\x1b[K"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[3;1H\x1b[K"), std::string::npos) << out;
  EXPECT_EQ(count(out, "\x1b[K"), 3u) << out;
}

TEST(Screen, WholeFramesEraseTheirBlanksWhenToldAndDiffsNever) {
  std::vector<std::string> writes;
  Screen screen([&](std::string_view b) { writes.emplace_back(b); return Status{}; },
                [] { return Result<Size>(Size{30, 4}); }, Size{30, 4});
  screen.set_whole_frame(WholeFrame::EraseBlanks);
  VirtualTerminal vt(30, 4);
  std::string word = "one";
  auto draw = [&](Frame& f) { f.buffer().set_string(1, 1, word, Style{}); };
  ASSERT_TRUE(screen.draw(draw));
  word = "two";
  ASSERT_TRUE(screen.draw(draw));
  screen.request_full_redraw();
  ASSERT_TRUE(screen.draw(draw));
  ASSERT_EQ(writes.size(), 3u);
  // Four rows, each erased.
  EXPECT_EQ(count(writes[0], "\x1b[K"), 4u);
  EXPECT_EQ(count(writes[1], "\x1b[K"), 0u);
  EXPECT_EQ(count(writes[2], "\x1b[K"), 4u);
  for (const std::string& w : writes) vt.feed(w);
  EXPECT_EQ(vt.at(1, 1).symbol, "t");
  EXPECT_EQ(vt.at(3, 1).symbol, "o");
}

TEST(EraseFillsBackground, TheTerminalsThatEraseInColour) {
  struct Case {
    const char* term;
    const char* sty;
    const char* tmux;
    bool fills;
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, nullptr, true},
      {"tmux-256color", nullptr, "/tmp/tmux-0/default,1,0", true},
      {"screen-256color", nullptr, "/tmp/tmux-0/default,1,0", true},  // tmux's old default name
      {"screen-256color", "1234.pts-0.host", nullptr, false},          // GNU screen
      {"screen", nullptr, nullptr, false},
      {"xterm", "1234.pts-0.host", nullptr, false},  // a screen session that names xterm
      {"tmux-256color", "1234.pts-0.host", "/tmp/tmux-0/default,1,0", true},  // tmux inside screen
      {"linux", nullptr, nullptr, true},
      {"dumb", nullptr, nullptr, false},
      {nullptr, nullptr, nullptr, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(erase_fills_background(c.term, c.sty, c.tmux), c.fills)
        << (c.term ? c.term : "(no TERM)") << " STY=" << (c.sty ? c.sty : "") << " TMUX=" << (c.tmux ? c.tmux : "");
}

TEST(Screen, OneWritePerFrameAndTheCursorFollowsTheFrame) {
  std::vector<std::string> writes;
  Size size{10, 3};
  Screen screen([&](std::string_view b) { writes.emplace_back(b); return Status{}; },
                [&]() -> Result<Size> { return size; }, size);
  VirtualTerminal vt(10, 3);

  ASSERT_TRUE(screen.draw([](Frame& f) {
    f.buffer().set_string(0, 0, "top", Style{});
    f.buffer().set_string(0, 2, "bottom", Style{});
    f.set_cursor(Position{3, 0});
  }));
  ASSERT_EQ(writes.size(), 1u);
  vt.feed(writes[0]);
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.cursor(), (Position{3, 0}));
  EXPECT_EQ(vt.at(5, 2).symbol, "m");

  // The same frame again writes nothing at all (an idle program stays
  // quiet); the cursor moved alone is placed again, no cell is written.
  auto same = [](Position cursor) {
    return [cursor](Frame& f) {
      f.buffer().set_string(0, 0, "top", Style{});
      f.buffer().set_string(0, 2, "bottom", Style{});
      f.set_cursor(cursor);
    };
  };
  ASSERT_TRUE(screen.draw(same(Position{3, 0})));
  EXPECT_EQ(writes.size(), 1u);
  ASSERT_TRUE(screen.draw(same(Position{4, 0})));
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1], "\x1b[1;5H");

  // A frame without a cursor hides it; the text not drawn again is cleared.
  ASSERT_TRUE(screen.draw([](Frame& f) { f.buffer().set_string(0, 0, "top", Style{}); }));
  ASSERT_EQ(writes.size(), 3u);
  vt.feed(writes[2]);
  EXPECT_FALSE(vt.cursor_visible());
  EXPECT_EQ(vt.at(5, 2).symbol, " ");
  EXPECT_TRUE(screen.cursor_hidden());

  // A new size writes the whole frame once.
  size = Size{4, 2};
  ASSERT_TRUE(screen.draw([](Frame& f) {
    EXPECT_EQ(f.area(), (Rect{0, 0, 4, 2}));
    f.buffer().set_string(0, 0, "ab", Style{});
  }));
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(count(writes[3], " "), 6u);
  // The frame after it is compared with it: the same frame writes nothing.
  ASSERT_TRUE(screen.draw([](Frame& f) { f.buffer().set_string(0, 0, "ab", Style{}); }));
  EXPECT_EQ(writes.size(), 4u);
  EXPECT_EQ(screen.size(), (Size{4, 2}));

  // A frame after a full redraw was asked for places the cursor again.
  ASSERT_TRUE(screen.draw([](Frame& f) { f.set_cursor(Position{1, 1}); }));
  ASSERT_EQ(writes.size(), 5u);
  screen.request_full_redraw();
  ASSERT_TRUE(screen.draw([](Frame& f) { f.set_cursor(Position{1, 1}); }));
  ASSERT_EQ(writes.size(), 6u);
  EXPECT_NE(writes[5].find("\x1b[2;2H"), std::string::npos);
}

TEST(Screen, AFailedWriteEndsTheDrawAndTheNextFrameIsWhole) {
  bool fail = true;
  std::vector<std::string> writes;
  Screen screen(
      [&](std::string_view b) -> Status {
        if (fail) return Error::os(EIO, "terminal");
        writes.emplace_back(b);
        return {};
      },
      [] { return Result<Size>(Size{3, 1}); }, Size{3, 1});
  auto draw = [](Frame& f) { f.buffer().set_string(0, 0, "abc", Style{}); };
  Status st = screen.draw(draw);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().os_code(), EIO);
  fail = false;
  ASSERT_TRUE(screen.draw(draw));
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_NE(writes[0].find("abc"), std::string::npos);

  // A size that cannot be read is an error too.
  Screen blind([](std::string_view) { return Status{}; }, [] { return Result<Size>(Error::os(ENOTTY)); },
               Size{3, 1});
  EXPECT_FALSE(blind.draw(draw));
}

}  // namespace
}  // namespace quendral::term

#include "app/ui/frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app.h"
#include "app/term/buffer.h"
#include "app/term/diff.h"
#include "app/term/width.h"
#include "app/ui/command_row.h"
#include "app/ui/file_panel.h"
#include "app/ui/theme_style.h"
#include "core/config/config.h"
#include "app/dialogs/message.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_info.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/config/glyphs.h"
#include "core/vcs/records.h"
#include "tests/term/virtual_terminal.h"

namespace quendral {
namespace {

App make_app() {
  Config config = default_config();
  auto keys = build_key_map(config.keys);
  return App(Looks(std::move(config), keys ? *keys : KeyMap{}));
}

PanelEntry entry(const std::string& folder, std::string name, bool dir = false) {
  PanelEntry e;
  e.place = name == ".." ? std::string("/") : folder + "/" + name;
  e.name = std::move(name);
  e.is_dir = dir;
  e.size = 1234;
  return e;
}

void fill(Panel& panel, const std::string& folder, std::vector<std::string> names) {
  panel.path = folder;
  panel.entries.clear();
  panel.entries.push_back(entry(folder, "..", true));
  for (auto& n : names) panel.entries.push_back(entry(folder, n));
}

struct Drawn {
  term::Buffer buffer;
  std::optional<term::Position> cursor;

  std::string row(uint16_t y) const { return buffer.row_text(y); }
  // The first column from which the row shows `text` (plain ASCII), if any.
  std::optional<uint16_t> column_of(uint16_t y, std::string_view text) const {
    const uint16_t w = buffer.area().width;
    for (uint16_t x = 0; x + text.size() <= w; ++x) {
      bool match = true;
      for (size_t k = 0; k < text.size() && match; ++k)
        match = buffer.at(static_cast<uint16_t>(x + k), y).symbol == std::string(1, text[k]);
      if (match) return x;
    }
    return std::nullopt;
  }
  // The row that shows `text` somewhere, if any.
  std::optional<uint16_t> row_of(std::string_view text) const {
    for (uint16_t y = 0; y < buffer.area().height; ++y)
      if (column_of(y, text)) return y;
    return std::nullopt;
  }
};

Drawn draw(App& app, uint16_t width, uint16_t height) {
  Drawn d{term::Buffer(term::Rect{0, 0, width, height}), std::nullopt};
  term::Frame frame(d.buffer, d.buffer.area());
  draw_screen(frame, app);
  d.cursor = frame.cursor();
  return d;
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fill(app.panels()[0], "/left", {"alpha.txt", "apple.txt"});
    fill(app.panels()[1], "/right", {"beta.txt"});
  }
  App app = make_app();
};

TEST_F(FrameTest, PanelsSideBySideWithPromptAndKeyBarBelow) {
  Drawn d = draw(app, 80, 24);

  EXPECT_EQ(app.panels().areas[0], (term::Rect{0, 0, 40, 22}));
  EXPECT_EQ(app.panels().areas[1], (term::Rect{40, 0, 40, 22}));

  auto left = d.row_of("alpha.txt");
  ASSERT_TRUE(left);
  EXPECT_LT(*d.column_of(*left, "alpha.txt"), 40);
  auto right = d.row_of("beta.txt");
  ASSERT_TRUE(right);
  EXPECT_GE(*d.column_of(*right, "beta.txt"), 40);

  EXPECT_EQ(d.row(22).substr(0, 7), "/left> ");
  ASSERT_TRUE(d.cursor);
  EXPECT_EQ(*d.cursor, (term::Position{7, 22}));
  EXPECT_EQ(d.row(23).substr(0, 5), "1Help");
}

TEST_F(FrameTest, OddWidthSplitsTheMainAreaWithoutGap) {
  draw(app, 81, 10);
  const term::Rect l = app.panels().areas[0], r = app.panels().areas[1];
  EXPECT_EQ(l.x, 0);
  EXPECT_EQ(r.x, l.right());
  EXPECT_EQ(r.right(), 81);
  EXPECT_EQ(l.height, 8);
  EXPECT_EQ(std::max(l.width, r.width) - std::min(l.width, r.width), 1);
}

TEST_F(FrameTest, TwoRowTerminalKeepsCommandRowAndKeyBar) {
  Drawn d = draw(app, 40, 2);
  EXPECT_EQ(app.panels().areas[0].height, 0);
  EXPECT_EQ(app.panels().areas[1].height, 0);
  EXPECT_EQ(d.row(0).substr(0, 7), "/left> ");
  EXPECT_EQ(d.row(1).substr(0, 1), "1");
}

TEST_F(FrameTest, LongStatusMessageTakesFourRowsAndJoinsTheRest) {
  // Six words of 30 letters, one per line at 40 columns; line feeds count as spaces.
  std::vector<std::string> words;
  std::string message;
  for (char c = 'a'; c < 'a' + 6; ++c) {
    words.emplace_back(30, c);
    if (!message.empty()) message += '\n';
    message += words.back();
  }
  app.input().status_line = message;
  Drawn d = draw(app, 40, 20);

  EXPECT_EQ(app.panels().areas[0].height, 15);
  EXPECT_EQ(d.row(15), words[0] + std::string(10, ' '));
  EXPECT_EQ(d.row(17), words[2] + std::string(10, ' '));
  EXPECT_EQ(d.row(18), (words[3] + " " + words[4]).substr(0, 39) + "…");
  EXPECT_FALSE(d.cursor);

  // The height is worked out again on the next frame.
  app.input().status_line = "done";
  d = draw(app, 40, 20);
  EXPECT_EQ(app.panels().areas[0].height, 18);
  EXPECT_EQ(d.row(18), "done" + std::string(36, ' '));
}

TEST_F(FrameTest, StatusTextChoice) {
  struct Case {
    const char* name;
    std::optional<std::string> status;
    std::string command_line;
    std::optional<std::string> quick_search;
    std::string want_row;  // the start of the command row
  } cases[] = {
      {"message on an empty command line", "Copied 3 files", "", std::nullopt, "Copied 3 files"},
      {"typed text hides the message", "Copied 3 files", "ls -l", std::nullopt, "/left> ls -l"},
      {"empty message leaves the prompt", "", "", std::nullopt, "/left> "},
      {"quick search comes first", "Copied", "", "alp", "Quick search: alp"},
      {"carriage return stays a character", "a\rb", "", std::nullopt, "a?b"},
  };
  for (const auto& c : cases) {
    app.input().status_line = c.status;
    app.input().command_line = c.command_line;
    app.input().quick_search = c.quick_search;
    Drawn d = draw(app, 60, 12);
    EXPECT_EQ(app.panels().areas[0].height, 10) << c.name;
    EXPECT_EQ(d.row(10).substr(0, c.want_row.size()), c.want_row) << c.name;
  }
}

TEST_F(FrameTest, CommandLineKeepsItsEndVisibleAndTheCursorInside) {
  app.input().command_line = std::string(50, 'x') + "END";
  Drawn d = draw(app, 30, 8);
  const std::string row = d.row(6);
  EXPECT_EQ(row.substr(0, 3), "…");
  EXPECT_EQ(row.substr(row.size() - 3), "END");
  ASSERT_TRUE(d.cursor);
  EXPECT_EQ(*d.cursor, (term::Position{29, 6}));
}

TEST_F(FrameTest, LongFolderPromptShowsItsEnd) {
  app.panels()[0].path = "/very/long/folder/name/that/does/not/fit";
  Drawn d = draw(app, 40, 8);
  // Half the band: 20 columns, "…" and the last 19 characters of the path.
  EXPECT_EQ(d.row(6).substr(0, 3 + 19 + 2), "…e/that/does/not/fit> ");
}

TEST_F(FrameTest, HintFollowsThePromptOnlyWithNothingInFront) {
  app.input().hint_line = "F1 shows help";
  Drawn d = draw(app, 60, 10);
  EXPECT_EQ(d.row(8).substr(0, 20), "/left> F1 shows help");
  EXPECT_TRUE(term::has(d.buffer.at(7, 8).modifiers, term::Modifier::Dim));

  // With a dialog open the row underneath shows no hint and sets no cursor
  // (drawn alone here, since the dialog covers it on the screen).
  app.screens().modal = message_dialog("Title", "Text");
  term::Buffer buffer(term::Rect{0, 0, 60, 1});
  term::Frame frame(buffer, buffer.area());
  draw_command_row(frame, app, buffer.area(), status_text(app));
  EXPECT_EQ(buffer.row_text(0), "/left> " + std::string(53, ' '));
  EXPECT_FALSE(frame.cursor());
}

TEST_F(FrameTest, CursorRowIsHighlightedOnlyInTheActivePanelWithoutDialog) {
  const term::Color cursor_bg = *parse_hex_color(app.looks().theme.cursor.bg);
  app.panels()[0].cursor = 1;
  app.panels()[1].cursor = 1;
  Drawn d = draw(app, 80, 12);
  const uint16_t y = *d.row_of("alpha.txt");
  EXPECT_EQ(d.buffer.at(5, y).bg, cursor_bg);
  const uint16_t ry = *d.row_of("beta.txt");
  EXPECT_NE(d.buffer.at(45, ry).bg, cursor_bg);

  // Panels are drawn under a dialog too, then without a highlighted row.
  app.screens().modal = message_dialog("Title", "Text");
  term::Buffer buffer(term::Rect{0, 0, 40, 10});
  draw_panel(buffer, app, 0, buffer.area());
  EXPECT_EQ(buffer.at(5, y).symbol, "a");
  EXPECT_NE(buffer.at(5, y).bg, cursor_bg);
}

TEST_F(FrameTest, NoControlCharacterReachesAnyCell) {
  app.panels()[0].entries.push_back(entry("/left", "evil\x1b[31mname\rend"));
  app.panels()[0].cursor = app.panels()[0].entries.size() - 1;  // also in the footer
  app.panels()[1].path = "/tab\there";
  app.input().status_line = "bad\x1b]0;title\x07";
  Drawn d = draw(app, 80, 12);

  for (const auto& cell : d.buffer.cells())
    for (unsigned char ch : cell.symbol) {
      ASSERT_GE(ch, 0x20) << "control byte in a cell";
      ASSERT_NE(ch, 0x7f);
    }
  auto y = d.row_of("evil?[31mname?end");
  ASSERT_TRUE(y);
  EXPECT_TRUE(d.row_of("bad?]0;title?"));
}

// A dialog over panel rows of wide characters, its edges on the right or
// the left half of one of them, over a screen drawn before it: the half
// outside the dialog becomes a blank, the border stands in its column on
// every row of the dialog, and the terminal shows the frame as it is
// drawn, every column in its place.
TEST_F(FrameTest, ADialogsEdgeOverAWideCharacterKeepsItsBorderAndEveryColumn) {
  constexpr uint16_t kWidth = 120, kHeight = 30;
  const Drawn names = draw(app, kWidth, kHeight);
  const uint16_t names_at[] = {*names.column_of(*names.row_of("alpha.txt"), "alpha.txt"),
                               *names.column_of(*names.row_of("beta.txt"), "beta.txt")};
  // Where the dialog stands: its side borders on the row of its text.
  const std::string text(40, 'n');
  app.screens().modal = message_dialog("Delete", text);
  const Drawn plain = draw(app, kWidth, kHeight);
  const uint16_t text_y = *plain.row_of(text);
  uint16_t left = *plain.column_of(text_y, text), right = left;
  while (left > 0 && plain.buffer.at(left, text_y).symbol != "\u2551") --left;
  while (right + 1 < kWidth && plain.buffer.at(right, text_y).symbol != "\u2551") ++right;
  uint16_t top = text_y, bottom = text_y;
  while (top > 0 && plain.buffer.at(left, top).symbol != "\u2554") --top;
  while (bottom + 1 < kHeight && plain.buffer.at(left, bottom).symbol != "\u255a") ++bottom;
  ASSERT_GT(left, names_at[0] + 1);
  ASSERT_GT(right, names_at[1] + 1);
  ASSERT_LT(right, kWidth - 1);

  for (const bool on_left_half : {false, true}) {
    SCOPED_TRACE(on_left_half ? "the edges on left halves" : "the edges on right halves");
    // Each panel's names reach the dialog's edge on its side with a run of
    // wide characters, one of them standing across the edge.
    for (const int side : {0, 1}) {
      const uint16_t edge = side == 0 ? left : right;
      const auto letters = static_cast<size_t>(edge - (on_left_half ? 0 : 1) - names_at[side]);
      std::vector<std::string> long_names;
      for (int i = 0; i < 30; ++i)
        long_names.push_back(std::string(letters, 'a') + "中文中文中文中文中文中文中文" + std::to_string(i));
      fill(app.panels()[side], side == 0 ? "/left" : "/right", long_names);
    }
    app.screens().modal.reset();
    const Drawn before = draw(app, kWidth, kHeight);
    app.screens().modal = message_dialog("Delete", text);
    const Drawn after = draw(app, kWidth, kHeight);
    term::testing_vt::VirtualTerminal vt(kWidth, kHeight);
    vt.feed(term::render_diff(term::Buffer(), before.buffer, true));
    vt.feed(term::render_diff(before.buffer, after.buffer, false));

    for (uint16_t y = static_cast<uint16_t>(top + 1); y < bottom; ++y)
      for (const uint16_t x : {left, right}) {
        EXPECT_EQ(after.buffer.at(x, y).symbol, "\u2551") << x << "," << y << ": " << after.row(y);
        EXPECT_EQ(vt.at(x, y).symbol, "\u2551") << x << "," << y;
      }
    for (uint16_t y = 0; y < kHeight; ++y)
      EXPECT_EQ(term::display_width(after.row(y)), kWidth) << y << ": " << after.row(y);
    vt.expect_shows(after.buffer);
  }
}

// Names whose clusters hold several visible characters: a family emoji
// joined by ZWJ and a Hangul syllable written as its jamo, in the left panel
// over a frame of other names, the cursor on the family (so its foot shows
// it too). Every row is as wide as the screen, the column lines and the
// borders stand where the header has them, and the terminal, also one that
// draws such clusters narrower than their widths add up to (tmux), shows
// nothing of the frame before in the cells they take.
TEST_F(FrameTest, NamesOfJoinedCharactersKeepEveryColumnInItsPlace) {
  constexpr uint16_t kWidth = 100, kHeight = 20;
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const std::string jamo = "\xE1\x84\x80\xE1\x85\xA1";
  fill(app.panels()[0], "/left", {"famXXXXXXXXXXXX.txt", "hanYYYYYYYYYYYY.txt", "plain.txt"});
  const Drawn before = draw(app, kWidth, kHeight);
  fill(app.panels()[0], "/left", {"fam" + family + ".txt", "han" + jamo + ".txt", "plain.txt"});
  app.panels()[0].cursor = 1;
  const Drawn after = draw(app, kWidth, kHeight);

  // The columns of the borders and column lines, as the header row has them.
  auto lines_of = [](auto symbol_at, uint16_t y) {
    std::vector<uint16_t> at;
    for (uint16_t x = 0; x < kWidth; ++x)
      if (const std::string s = symbol_at(x, y); s == "\u2551" || s == "\u2502") at.push_back(x);
    return at;
  };
  auto in_buffer = [&after](uint16_t x, uint16_t y) { return after.buffer.at(x, y).symbol.str(); };
  const std::vector<uint16_t> header = lines_of(in_buffer, 1);
  ASSERT_EQ(header.size(), 8u);
  EXPECT_EQ(header.front(), 0);
  EXPECT_EQ(header.back(), kWidth - 1);
  const uint16_t family_y = *after.row_of("fam"), jamo_y = *after.row_of("han"), plain_y = *after.row_of("plain.txt");
  EXPECT_NE(after.row(family_y).find(family), std::string::npos);
  EXPECT_NE(after.row(jamo_y).find(jamo), std::string::npos);

  for (const bool narrower : {false, true}) {
    SCOPED_TRACE(narrower ? "a terminal that draws joined clusters narrower" : "a terminal of the same widths");
    term::testing_vt::VirtualTerminal vt(kWidth, kHeight);
    if (narrower) vt.draw_joined_clusters_narrower();
    vt.feed(term::render_diff(term::Buffer(), before.buffer, true));
    vt.feed(term::render_diff(before.buffer, after.buffer, false));
    auto in_vt = [&vt](uint16_t x, uint16_t y) { return vt.at(x, y).symbol.str(); };
    for (const uint16_t y : {family_y, jamo_y, plain_y}) {
      EXPECT_EQ(lines_of(in_buffer, y), header) << y << ": " << after.row(y);
      EXPECT_EQ(lines_of(in_vt, y), header) << y;
    }
    vt.expect_shows(after.buffer);
  }
  for (uint16_t y = 0; y < kHeight; ++y)
    EXPECT_EQ(term::display_width(after.row(y)), kWidth) << y << ": " << after.row(y);
  // The foot names the entry under the cursor between the panel's borders.
  bool foot_named = false;
  for (uint16_t y = static_cast<uint16_t>(plain_y + 1); y < kHeight; ++y)
    if (after.row(y).find(family) != std::string::npos) {
      foot_named = true;
      EXPECT_EQ(after.buffer.at(0, y).symbol, "\u2551") << after.row(y);
      EXPECT_EQ(after.buffer.at(kWidth / 2 - 1, y).symbol, "\u2551") << after.row(y);
    }
  EXPECT_TRUE(foot_named);
}

// A name whose cut falls inside a family emoji joined by ZWJ, in both
// panels at 80 columns, drawn over a frame of other names and then painted
// over by one again (as Enter on ".." does). The cut leaves the family out
// whole: no joiner stands before the "…" (tmux joins the "…" into the
// emoji's cell after one, and the rest of the row lands a column left),
// every row keeps its column lines in the header's columns, and neither
// terminal keeps anything of a frame before.
TEST_F(FrameTest, ANameCutInsideJoinedCharactersKeepsEveryColumnInItsPlace) {
  constexpr uint16_t kWidth = 80, kHeight = 24;
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const std::string long_name = std::string(20, 'a') + family + std::string(11, 'b') + ".txt";
  auto both_panels_on = [this](const std::vector<std::string>& names) {
    fill(app.panels()[0], "/left", names);
    fill(app.panels()[1], "/left", names);
    return draw(app, kWidth, kHeight);
  };
  const Drawn others = both_panels_on({"other-a.txt", "other-b.txt", "other-c.txt", "other-d.txt", "other-e.txt",
                                       "other-f.txt", "other-g-with-a-longer-name-than-the-column.txt"});
  const Drawn cut = both_panels_on({"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "f6.txt", long_name});
  const Drawn parent = both_panels_on({"left", "other.txt"});

  const std::optional<uint16_t> long_y = cut.row_of(std::string(20, 'a'));
  ASSERT_TRUE(long_y);
  EXPECT_NE(cut.row(*long_y).find(std::string(20, 'a') + "\u2026"), std::string::npos) << cut.row(*long_y);
  for (uint16_t y = 0; y < kHeight; ++y)
    for (uint16_t x = 0; x < kWidth; ++x)
      EXPECT_FALSE(cut.buffer.at(x, y).symbol.view().ends_with("\u200D")) << "a joiner left at " << x << "," << y;

  auto lines_of = [](auto symbol_at, uint16_t y) {
    std::vector<uint16_t> at;
    for (uint16_t x = 0; x < kWidth; ++x)
      if (const std::string s = symbol_at(x, y); s == "\u2551" || s == "\u2502") at.push_back(x);
    return at;
  };
  auto in_buffer = [&cut](uint16_t x, uint16_t y) { return cut.buffer.at(x, y).symbol.str(); };
  const std::vector<uint16_t> header = lines_of(in_buffer, 1);
  ASSERT_GE(header.size(), 4u);
  for (uint16_t y = 2; y <= *long_y; ++y) EXPECT_EQ(lines_of(in_buffer, y), header) << y << ": " << cut.row(y);
  for (uint16_t y = 0; y < kHeight; ++y)
    EXPECT_EQ(term::display_width(cut.row(y)), kWidth) << y << ": " << cut.row(y);

  for (const bool narrower : {false, true}) {
    SCOPED_TRACE(narrower ? "a terminal that draws joined clusters as tmux does" : "a terminal of the same widths");
    term::testing_vt::VirtualTerminal vt(kWidth, kHeight);
    if (narrower) vt.draw_joined_clusters_narrower();
    vt.feed(term::render_diff(term::Buffer(), others.buffer, true));
    vt.feed(term::render_diff(others.buffer, cut.buffer, false));
    auto in_vt = [&vt](uint16_t x, uint16_t y) { return vt.at(x, y).symbol.str(); };
    for (uint16_t y = 2; y <= *long_y; ++y) EXPECT_EQ(lines_of(in_vt, y), header) << y;
    vt.expect_shows(cut.buffer);
    vt.feed(term::render_diff(cut.buffer, parent.buffer, false));
    vt.expect_shows(parent.buffer);
  }
}

// A repository's folder in the right panel of a shrinking terminal: the
// middle text of its bottom border gives way first, then the status line at
// the left, whole; the sort letter stays at the right at every size.
TEST_F(FrameTest, BottomBorderKeepsTheSortLetterAndNeverCutsTheStatusLine) {
  app.looks().glyphs = ascii_glyphs();
  vcs::WorkTreeStatus status;
  status.root = "/right";
  status.vcs = "git";
  status.head = "master";
  status.staged = 2;
  status.modified = 1;
  status.untracked = 2;
  Panel& right = app.panels()[1];
  right.vcs = std::make_shared<const vcs::WorkTreeStatus>(status);
  right.zfs = ZfsFacts{"tank/home", "/tank/home", "1.52", 3u << 20, 5ull << 30, 0};
  const std::string head = " git: master +2 ~1 ?2 ";  // 22 columns

  struct Case {
    uint16_t width, height;
    bool head_shown, middle_shown;
  } const cases[] = {
      {160, 24, true, true},  // panel 80: the dataset's space, cut, between the two
      {80, 24, true, false},  // panel 40: no room for the middle beside a head of 22
      {54, 12, true, false},  // panel 27: the head and the letter just fit
      {52, 12, false, false},
      {40, 12, false, false},
      {20, 8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Drawn d = draw(app, c.width, c.height);
    const term::Rect area = app.panels().areas[1];
    ASSERT_GE(area.width, 10);
    const uint16_t y = static_cast<uint16_t>(area.y + area.height - 1);
    std::vector<std::string> cells;
    for (uint16_t x = area.x; x < area.x + area.width; ++x) cells.push_back(d.buffer.at(x, y).symbol.str());
    std::string border;
    for (const std::string& cell : cells) border += cell;

    const std::string end = " n ╝";
    ASSERT_GE(border.size(), end.size());
    EXPECT_EQ(border.substr(border.size() - end.size()), end) << border;
    EXPECT_EQ(border.rfind("╚" + head, 0) == 0, c.head_shown) << border;
    if (!c.head_shown) {
      EXPECT_EQ(border.find("git"), std::string::npos) << border;
    }
    EXPECT_EQ(border.find(" tank/home · 1.52x") != std::string::npos, c.middle_shown) << border;
    if (!c.head_shown && !c.middle_shown) {
      std::string plain = "╚";
      for (size_t i = 0; i + 5 < cells.size(); ++i) plain += "═";
      EXPECT_EQ(border, plain + end);
    }
  }
}

}  // namespace
}  // namespace quendral

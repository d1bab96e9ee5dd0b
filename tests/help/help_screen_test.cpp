/*
 * Tests the key help from its layout up to the drawn screen. The table tests pass hand-made groups
 * and compare plain text, so they need no App. The later tests build an App, set its keys where
 * they matter, and read the drawn rows back from a terminal buffer. The paging test sends key
 * events and draws after each of them, so key handling, scrolling and drawing are checked
 * together.
 */
#include "app/help/help_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "app/commands/key_entry.h"
#include "app/help/keys_help.h"
#include "app/shell/app.h"
#include "app/shell/screens.h"
#include "app/term/screen.h"
#include "app/ui/frame.h"
#include "core/config/key_map.h"
#include "core/i18n/language.h"
#include "tests/ui/dialog_test_support.h"
#include "app/shell/looks.h"

namespace quendral {
namespace {

std::vector<std::string> texts(const std::vector<term::Line>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.plain());
  return out;
}

// The second argument is the number of groups on the left, and the result is the height of the
// taller column with one empty row between groups. Splitting {3, 8, 2, 2} at 2 gives 3 + 1 + 8 =
// 12 against 2 + 1 + 2 = 5, so 12; at 1 the right column has 8 + 1 + 2 + 1 + 2 = 14.
TEST(HelpColumns, TallerColumnOfASplit) {
  std::vector<std::size_t> three_tens{10, 10, 10};
  EXPECT_EQ(best_column_split(three_tens, 1), 21u);
  EXPECT_EQ(best_column_split(three_tens, 2), 21u);
  EXPECT_EQ(best_column_split({3, 8, 2, 2}, 2), 12u);
  EXPECT_EQ(best_column_split({3, 8, 2, 2}, 1), 14u);
}

// Two groups whose rows are 30 columns wide at most.
std::vector<HelpKeyGroup> two_groups() {
  std::string chords(24, 'k');  // "  abc " + 24 = 30
  return {HelpKeyGroup{"First", {{"abc", chords}}}, HelpKeyGroup{"Second", {{"ab", "F1"}}}};
}

TEST(HelpKeyTable, TwoColumnsOnlyWhenTheyFit) {
  auto one = texts(help_key_table(two_groups(), 62));
  EXPECT_EQ(one, (std::vector<std::string>{"First", "  abc " + std::string(24, 'k'), "", "Second", "  ab  F1"}));

  // Two columns of 30 with a gap of 3 need exactly 63. The right column starts at column 33, hence
  // the 28 spaces after the five letters of "First".
  auto two = texts(help_key_table(two_groups(), 63));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], "First" + std::string(28, ' ') + "Second");
  EXPECT_EQ(two[1], "  abc " + std::string(24, 'k') + "     ab  F1");
}

TEST(HelpKeyTable, SplitWithTheLowestTallerColumnWins) {
  // Heights 2, 2, 5: putting the last group alone on the right gives 5.
  std::vector<HelpKeyGroup> groups{{"A", {{"a", "1"}}},
                                   {"B", {{"b", "2"}}},
                                   {"C", {{"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}}}};
  auto lines = texts(help_key_table(groups, 200));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 1), "A");
  EXPECT_NE(lines[0].find("C"), std::string::npos);
  // The left column reads A, its key, an empty row, B. A split after A would make the right column
  // 2 + 1 + 5 = 8 rows high.
  EXPECT_EQ(lines[3].substr(0, 1), "B");
}

TEST(HelpKeyGroups, FollowTheConfigurationAndLeaveOutDesktopActions) {
  App app;
  app.looks().config.keys[Action::View] = {"F3", "ctrl+v"};
  auto groups = help_key_groups(app);
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups.front().label, "Moving");
  // The loop alone would also pass if View were not listed at all.
  bool view_found = false;
  for (const auto& g : groups)
    for (const auto& e : g.entries) {
      EXPECT_NE(e.label, "Paste");
      EXPECT_NE(e.label, "New tab");
      if (e.label == "View") {
        view_found = true;
        EXPECT_EQ(e.chords, "F3, Ctrl+V");
      }
    }
  EXPECT_TRUE(view_found);
}

TEST(HelpScreen, DrawsTitleTaglineAndBottomLine) {
  App app;
  term::Buffer buf(term::Rect{0, 0, 130, 40});
  draw_help(buf, buf.area(), app, 0);
  auto rect = testing_support::frame_rect(buf);
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect, (term::Rect{5, 2, 120, 36}));
  EXPECT_NE(buf.row_text(2).find(" Help "), std::string::npos);
  EXPECT_NE(buf.row_text(3).find("Quendral"), std::string::npos);
  EXPECT_NE(buf.row_text(36).find("Tab: every feature"), std::string::npos);

  // Three rows are too few for the help, so the buffer must stay exactly as it was.
  term::Buffer low(term::Rect{0, 0, 80, 3});
  term::Buffer blank = low;
  draw_help(low, low.area(), app, 0);
  EXPECT_TRUE(low.cells() == blank.cells());
}

// PageDown stops at the last page, however often it is pressed: the help's
// last line stands at the bottom of its body, and the first PageUp shows
// the lines above it at once rather than blank pages.
TEST(HelpScreen, PagingDownStopsAtTheLastPage) {
  set_language("en-GB");
  App app;
  app.looks().key_map = build_key_map(default_key_table()).value();  // the keys as the program binds them
  term::Buffer buffer(term::Rect{0, 0, 130, 40});
  auto frame = [&] {
    term::Frame f(buffer, buffer.area());
    draw_screen(f, app);
  };
  // The help stands at {5, 2, 120, 36}: its body is rows 3 to 35.
  auto body = [&] {
    std::string text;
    for (std::uint16_t y = 3; y <= 35; ++y) text += buffer.row_text(y) + "\n";
    return text;
  };
  const std::string last_line = "G: the first-run guide again.";

  handle_key_event(app, KeyChord{ChordKey::f(1)});
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::KeysHelp>());
  frame();
  EXPECT_EQ(body().find(last_line), std::string::npos) << "the help fits one page: nothing to scroll";
  for (int i = 0; i < 30; ++i) {
    handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::PageDown)});
    frame();
  }
  EXPECT_NE(buffer.row_text(35).find(last_line), std::string::npos) << body();

  handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::PageUp)});
  frame();
  const std::string up = body();
  EXPECT_EQ(up.find(last_line), std::string::npos) << up;
  // This heading stands 16 lines above the last line, as the HelpLines test shows. Seeing it after
  // one PageUp means the step moved the text, but by no more than 16 rows.
  EXPECT_NE(up.find("Find (Everything syntax):"), std::string::npos) << up;
}

TEST(HelpLines, EndWithConfigDumpAndGuide) {
  App app;
  auto lines = texts(help_lines(app, 116));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.back(), "G: the first-run guide again.");
  EXPECT_EQ(lines[lines.size() - 3], "Run `quendral --dump-config` for every option with its default.");
  EXPECT_EQ(lines[lines.size() - 4].rfind("Config: ", 0), 0u);
  // The find syntax stands just before them, between empty lines.
  ASSERT_GE(lines.size(), 18u);
  EXPECT_EQ(lines[lines.size() - 5], "");
  EXPECT_EQ(lines[lines.size() - 17], "Find (Everything syntax):");
  EXPECT_EQ(lines[lines.size() - 18], "");
}

}  // namespace
}  // namespace quendral

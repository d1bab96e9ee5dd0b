// Drawing the find dialog: its frame, rows, status, list and syntax help.
#include "app/find/find_pane.h"

#include <gtest/gtest.h>

#include "app/find/find_dialog.h"
#include "app/find/find_rows.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/find/find_results_list.h"
#include "app/ui/find_syntax.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/config/key_map.h"
#include "core/i18n/language.h"

namespace quendral {
namespace {

using Reason = helper::Off::Reason;

// A plain substring test, so expectations need not spell out the frame, padding or neighbouring
// text of a row.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Rows are read from y 0, so this fits a buffer whose area starts at the origin, as `draw` below
// makes it. Each row ends in a newline, which keeps a failure message readable as a screen and
// stops a match from running across two rows.
std::string screen_text(const term::Buffer& buffer) {
  std::string out;
  for (std::uint16_t y = 0; y < buffer.area().height; ++y) out += buffer.row_text(y) + "\n";
  return out;
}

// Without a snippet the row takes one line in the list; with one it takes two, which the window
// tests rely on.
FindRow hit_row(std::string path, std::optional<std::string> snippet = {}) {
  return FindRow::found(FindGroupId::Names, helper::Hit{std::move(path), false, std::move(snippet), {}});
}

// One dialog drawn off screen. GoogleTest builds a new fixture for each test, so changes to `app`,
// `dialog` and `status` never carry over between tests, though they do last from one `draw` to the
// next within a test.
class FindDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en-GB");
    // The last part of this path is the folder name the dialog shows in its scope choices, "In
    // docs" and "only in docs".
    app.panels().active_panel().path = "/home/u/docs";
  }
  // Draws the current state of `dialog` and `status` and keeps the returned text cursor in
  // `cursor`, replacing that of the draw before. Drawing may also change `dialog`: it moves a
  // selection off a header. The default 100x30 puts the dialog at {4, 2, 92, 26}, and the row and
  // column numbers in the tests count on that.
  term::Buffer draw(std::uint16_t w = 100, std::uint16_t h = 30) {
    term::Buffer buffer(term::Rect{0, 0, w, h});
    cursor = draw_find_dialog(buffer, buffer.area(), app, dialog, status);
    return buffer;
  }
  App app = [] {
    // If the default key table fails to build, the app gets an empty key map instead of a
    // dereferenced failed result.
    Result<KeyMap> keys = build_key_map(default_key_table());
    return App(Looks(default_config(), keys.ok() ? *keys : KeyMap{}));
  }();
  FindDialog dialog;
  helper::Status status;
  // Empty until the first `draw`, so tests assert it before reading the position.
  std::optional<term::Position> cursor;
};

TEST(FindDialogRect, SizesAndPlaces) {
  struct Case {
    term::Rect screen;
    term::Rect want;
  };
  // The margins are 4 columns and 2 rows a side: 100 wide gives 92. At 44 wide that would leave
  // 36, so the width is held at 40 and centred at x 2; at 30 wide it is cut to the screen. A
  // height of 3 has no room for the margins, so it ends at 0 rather than wrapping below zero.
  const Case cases[] = {
      {{0, 0, 100, 30}, {4, 2, 92, 26}},
      {{0, 0, 44, 30}, {2, 2, 40, 26}},
      {{0, 0, 30, 30}, {0, 2, 30, 26}},
      {{0, 0, 100, 3}, {4, 1, 92, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_dialog_rect(c.screen), c.want);
}

TEST(FindStatusText, PartsInOrder) {
  set_language("en-GB");
  struct Case {
    helper::Status status;
    std::string want;
  };
  // The later cases copy this one and change a few fields, so the order of these blocks matters.
  helper::Status meaning;
  meaning.state = NameIndexState::ready;
  meaning.len = 3;
  meaning.meaning = true;
  meaning.meaning_done = 995;
  meaning.meaning_pending = 5;
  // 1000 of 1001 is 99.9 %, still shown as 99: the share is rounded down, so 100 % never appears
  // while a file is pending.
  helper::Status almost = meaning;
  almost.meaning_done = 1000;
  almost.meaning_pending = 1;
  helper::Status done = almost;
  // With nothing pending, both the total and the percentage go.
  done.meaning_pending = 0;
  helper::Status reading;
  reading.state = NameIndexState::ready;
  reading.len = 1;
  reading.pending = 12;
  // The share is 40 of 40 + 120, or 25 %. For the time left, 400 passages over 40 files is 10 a
  // file, so 120 files need 1200, and at 50 ms each that is 60 s.
  helper::Status renewing = meaning;
  renewing.meaning_pending = 120;
  renewing.meaning_done = 40;
  renewing.meaning_passages = 400;
  renewing.meaning_ms_per_passage = 50;
  renewing.meaning_renewing = 1;
  // The state is left at its default, which reads as "building index…". Pause and error are added
  // after it, in that order.
  helper::Status troubled;
  troubled.len = 0;
  troubled.paused = true;
  troubled.error = "disk full";
  const Case cases[] = {
      {meaning, "3 files indexed · meaning for 995 of 1000 (99 %)"},
      {almost, "3 files indexed · meaning for 1000 of 1001 (99 %)"},
      {done, "3 files indexed · meaning for 1000"},
      {reading, "1 file indexed · text of 0 files · 12 still to read"},
      {renewing, "3 files indexed · meaning for 40 of 160 (25 %) · Renewing search by meaning: 120 files to go, "
                 "about 1 minute"},
      {troubled, "0 files indexed · building index… · paused on battery · Reading stopped: disk full"},
  };
  for (const Case& c : cases) EXPECT_EQ(find_status_text(c.status), c.want);
}

TEST(FindSyntaxLines, TwelveLinesWithMeaningsInColumnEighteen) {
  set_language("en-GB");
  const std::vector<term::Line> lines = find_syntax_lines();
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0].plain(), "Find (Everything syntax):");
  EXPECT_EQ(lines[1].plain(), "  foo bar        both words");
  EXPECT_EQ(lines[4].plain(), "  *.rs  a?c      wildcards, whole name");
  // Index 17 is the eighteenth column only while the text to its left is ASCII, since it counts
  // bytes.
  for (std::size_t i = 1; i <= 9; ++i) EXPECT_NE(lines[i].plain()[17], ' ') << lines[i].plain();
  EXPECT_EQ(lines[10].plain(), "");
}

TEST(FindResultsWindow, ScrollsOnlyAsFarAsTheSelectionNeeds) {
  // The arguments after the rows are the first row shown so far, the selected row and the height
  // in lines. Here each row takes one line, so selecting row 4 in 3 lines shows rows 2 to 4, with
  // `end` one past the last.
  const std::vector<FindRow> rows{FindRow::ask(std::nullopt), FindRow::header(FindGroupId::Names, 3, 3),
                                  hit_row("/a/1"), hit_row("/a/2"), hit_row("/a/3")};
  EXPECT_EQ(find_results_window(rows, 0, 4, 3).first, 2u);
  EXPECT_EQ(find_results_window(rows, 0, 4, 3).end, 5u);
  EXPECT_EQ(find_results_window(rows, 2, 1, 3).first, 1u);  // up: the selected row leads
  const FindWindow none = find_results_window(rows, 0, 2, 0);
  EXPECT_EQ(none.first, none.end);
  const std::vector<FindRow> snippets{hit_row("/a/1", "x"), hit_row("/a/2", "y")};
  // Two hits with snippets need 4 lines, so with 3 the first hit must scroll off to show the
  // second whole.
  EXPECT_EQ(find_results_window(snippets, 0, 1, 3).first, 1u);
  EXPECT_EQ(find_results_window(snippets, 0, 0, 3).end, 2u);  // the second hit's snippet is cut off
}

TEST(FindRowLines, OffRowsEndWithTheirStep) {
  set_language("en-GB");
  EXPECT_EQ(off_step_buttons(helper::Off::of(Reason::meaning_off), ActionAvailability{}), " · Enter: Set up · Del: not again");
  EXPECT_EQ(off_step_buttons(helper::Off::not_read("/x"), ActionAvailability{}), " · Enter: Read this folder too");
  Theme theme;
  const FindRow ask = FindRow::ask(helper::Off::of(Reason::ask_needs_meaning));
  EXPECT_TRUE(has(find_row_lines(ask, false, 200, theme, "x", ActionAvailability{})[0].plain(),
                  " ? Ask your files a question · needs search by meaning first · Enter: Set up · Del: not again"));
  // However narrow, the row's own text gives way before its step's verb.
  const FindRow unread =
      FindRow::why_empty(FindGroupId::InFiles, helper::Off::not_read("/mnt/a-disk-with-a-long-name/and/deeper/still"));
  for (std::size_t width : {200u, 90u, 60u, 40u}) {
    // The step alone is 30 columns wide, so at width 40 only 10 are left for the text before it.
    // Width is measured in columns because "·" takes more than one byte.
    const std::string line = find_row_lines(unread, false, width, theme, "x", ActionAvailability{})[0].plain();
    EXPECT_EQ(text_width(line), width);
    EXPECT_NE(line.find(" · Enter: Read this folder too"), std::string::npos) << width << ": " << line;
  }
  const FindRow open_ask = FindRow::ask(std::nullopt);
  // The spaces around the query are trimmed before it is quoted.
  EXPECT_TRUE(has(find_row_lines(open_ask, false, 80, theme, "  report 2024 ", ActionAvailability{})[0].plain(), "Ask: “report 2024”"));
}

TEST(FindRowLines, HitsShowNameFolderAndMarkedSnippet) {
  set_language("en-GB");
  Theme theme;
  FindRow dir = hit_row("/home/u/docs/sub");
  dir.hit.is_dir = true;
  // A folder's name gets a trailing slash. The text is 18 columns, so 12 spaces fill the row to
  // 30.
  EXPECT_EQ(find_row_lines(dir, false, 30, theme, "", ActionAvailability{})[0].plain(), " sub/ /home/u/docs" + std::string(12, ' '));

  const FindRow escaped = hit_row("/tmp/bad\x1b[2Jname");
  // Only the escape byte becomes "?"; the printable rest of the sequence stays as text.
  EXPECT_EQ(find_row_lines(escaped, false, 40, theme, "", ActionAvailability{})[0].plain().substr(0, 15), " bad?[2Jname /t");

  // Bytes 1 and 2 mark where the match starts and ends. They split the snippet into plain,
  // highlighted and plain spans, after a leading span.
  FindRow snippet = hit_row("/d/zebra-notes.txt", std::string("a \x01quokka\x02 b"));
  const std::vector<term::Line> lines = find_row_lines(snippet, true, 20, theme, "", ActionAvailability{});
  ASSERT_EQ(lines.size(), 2u);
  const term::Line& second = lines[1];
  ASSERT_EQ(second.spans.size(), 4u);
  EXPECT_EQ(second.spans[1].content, "a ");
  EXPECT_EQ(second.spans[2].content, "quokka");
  EXPECT_EQ(second.spans[2].style.fg, parse_hex_color(theme.search_hit.fg));
  EXPECT_TRUE(second.spans[3].content.starts_with(" b"));
  // The markers take a column each in the cut but are never drawn.
  EXPECT_EQ(second.width(), 3u + 20u - 3u - 2u);
}

TEST_F(FindDraw, EmptyDialogShowsPromptScopeAndPlaceholder) {
  const term::Buffer b = draw();
  const std::string text = screen_text(b);
  EXPECT_TRUE(has(b.row_text(2), " Find "));
  EXPECT_TRUE(has(b.row_text(3), "find: Find everywhere…   Ctrl+F: only in docs"));
  EXPECT_TRUE(has(b.row_text(3), "[ Everywhere | In docs ]"));
  EXPECT_TRUE(has(b.row_text(4), " All   Names   In files   About   Ask "));
  EXPECT_TRUE(has(text, "Type a name (*.pdf, ext:md), words from inside a file, or a question ending in ?"));
  EXPECT_TRUE(has(b.row_text(25), "0 files indexed · building index…"));
  EXPECT_TRUE(has(b.row_text(26), "Enter go to · Alt+Enter ask"));
  ASSERT_TRUE(cursor);
  // The frame's left edge is at column 4, so text starts at 5, and "find: " takes 6 more. With an
  // empty query the cursor sits right after the prompt.
  EXPECT_EQ(*cursor, (term::Position{5 + 6, 3}));
}

TEST_F(FindDraw, KindAllListsFiveOfTwelveAndTheRest) {
  dialog.query = "report";
  for (int i = 0; i < 12; ++i)
    dialog.results.names.hits.push_back(helper::Hit{"/d/report" + std::to_string(i) + ".pdf", false, {}, {}});
  // The total is set apart from the hits; the header's "of 12" and the "7 more" row, 12 less the 5
  // listed, agree with it.
  dialog.results.names.total = 12;
  dialog.cursor = 0;  // a header: the drawing settles it on the first hit
  const term::Buffer b = draw();
  EXPECT_EQ(dialog.cursor, 1u);
  EXPECT_TRUE(has(b.row_text(5), "NAMES"));
  EXPECT_TRUE(has(b.row_text(5), "5 of 12"));
  EXPECT_TRUE(has(b.row_text(6), " report0.pdf /d"));
  // The header is on row 5 and the five hits on rows 6 to 10, so the row for the rest lands on 11.
  EXPECT_TRUE(has(b.row_text(11), "7 more: Enter shows them all"));
  ASSERT_TRUE(cursor);
  EXPECT_EQ(*cursor, (term::Position{5 + 6 + 6, 3}));
}

TEST_F(FindDraw, SyntaxPaneAndNothingFound) {
  dialog.pane = FindPane::Syntax;
  std::string text = screen_text(draw());
  EXPECT_TRUE(has(text, "Find (Everything syntax):"));
  EXPECT_TRUE(has(text, "F1 again: features and questions about Find."));

  dialog.pane = FindPane::List;
  // An operator with no word after it counts as nothing typed, so the placeholder shows instead of
  // "Nothing found".
  dialog.query = "text:";
  EXPECT_TRUE(has(screen_text(draw()), "Type a name"));
  dialog.query = "zzz";
  status.state = NameIndexState::ready;  // the index of names is complete
  EXPECT_TRUE(has(screen_text(draw()), "Nothing found for “zzz”."));
  app.looks().actions = ActionAvailability{};  // a build with the search set-up names it
  // A leading "?" turns the query into a question and the prompt from "find:" to "ask:", with the
  // kind left unchanged.
  dialog.query = "?why";
  text = screen_text(draw());
  EXPECT_TRUE(has(text, "ask: ?why"));
  EXPECT_TRUE(has(text, "Ask your files a question · needs search by meaning first · quendral --setup-search"));
}

// While the first index of names is being built, an empty list is not
// "nothing found": the dialog says it is still looking.
TEST_F(FindDraw, WhileTheIndexIsBuiltItIsStillLooking) {
  dialog.query = "file";
  // A stale index can still answer, so only `building` holds back "Nothing found". The two checks
  // together require exactly one of the messages in each state.
  for (const NameIndexState state : {NameIndexState::building, NameIndexState::stale, NameIndexState::ready}) {
    status.state = state;
    const std::string text = screen_text(draw());
    const bool building = state == NameIndexState::building;
    EXPECT_EQ(has(text, "Still looking for “file”: the index of names is still being built."), building) << text;
    EXPECT_EQ(has(text, "Nothing found"), !building) << text;
  }
}

// The Ask pane says what Ask still needs; the set-up command is named only
// by a build that has the set-up.
TEST_F(FindDraw, TheAskPaneNamesTheSetUpOnlyWhereItIsBuilt) {
  app.looks().actions.set(Feature::SearchSetup, false);  // a build without it
  dialog.kind = QueryKind::Ask;
  dialog.query = "why is the sky blue";
  std::string text = screen_text(draw());
  EXPECT_TRUE(has(text, "Ask your files a question · needs search by meaning first")) << text;
  EXPECT_FALSE(has(text, "setup-search")) << text;

  // A default `ActionAvailability` includes the set-up, so the same dialog now names the command.
  app.looks().actions = ActionAvailability{};
  text = screen_text(draw());
  EXPECT_TRUE(has(text, "needs search by meaning first · quendral --setup-search")) << text;
}

TEST_F(FindDraw, NothingDrawnControlCharacters) {
  dialog.query = "x";
  // Control bytes sit in both the path and the snippet, as the two could be cleaned on separate
  // paths. The snippet's own match markers must not reach a cell either.
  dialog.results.names.hits = {helper::Hit{"/d/\x1b]0;pwned\x07.txt", false, std::string("\x1b[31m\x01x\x02"), {}}};
  dialog.results.names.total = 1;
  const term::Buffer b = draw();
  // Bytes are compared as unsigned: where `char` is signed, the UTF-8 bytes of the frame and "·"
  // would be negative and wrongly count as below 0x20.
  for (const term::Cell& cell : b.cells())
    for (unsigned char c : cell.symbol.view()) EXPECT_FALSE(c < 0x20 || c == 0x7f) << screen_text(b);
  EXPECT_TRUE(has(screen_text(b), "?]0;pwned?.txt"));
}

}  // namespace
}  // namespace quendral

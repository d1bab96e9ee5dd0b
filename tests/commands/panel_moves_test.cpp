/*
 * Drives the panel commands on the shared fixture's app and checks the state they leave behind:
 * cursor, marks, marked size, sort order, command line, status line and folder. The earlier tests
 * fill a panel's entries by hand and call run_action or a helper directly, so they need no listing
 * read from disk. The go-to and mark-group tests instead send key chords through the default key
 * map, and pump the job queue after each key so that background results reach the app. Where a
 * folder has to be read, the test waits with pump_until before it looks at the panel.
 */
#include "app/commands/panel_moves.h"

#include <gtest/gtest.h>

#include <set>

#include "app/commands/dispatch.h"
#include "app/commands/goto_places.h"
#include "app/commands/key_entry.h"
#include "app/shell/open_item.h"
#include "app/dialogs/menu.h"
#include "app/dialogs/prompt.h"
#include "commands_fixture.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "core/config/key_map.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral::testing_commands {
namespace {

// A hand-made listing whose row numbers the tests rely on: 0 is the parent row, 1 the folder pics,
// 2 a.txt (10 bytes), 3 b.txt (20 bytes).
class MarksTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    auto l = root / "left";
    Panel& p = app.panels()[0];
    p.entries = {up(l), dir(l, "pics"), file(l, "a.txt", 10), file(l, "b.txt", 20)};
    // Sizes of folders are looked up by full path. With 500 recorded here, marking pics adds 500
    // to marked_size.
    p.folder_sizes[(l / "pics").string()] = 500;
  }
  Panel& panel() { return app.panels()[0]; }
  // Marks are stored as full path strings, so the bare name is joined to the folder before the
  // lookup.
  bool marked(const std::string& name) { return panel().marks.count((root / "left" / name).string()) != 0; }
};

TEST_F(MarksTest, MarkSkipsTheParentRowAndStopsAtTheLastRow) {
  run_action(app, Action::Mark);  // on ".."
  EXPECT_TRUE(panel().marks.empty());
  EXPECT_EQ(panel().cursor, 1u);

  // On the last row there is nowhere to step to: the file is marked and the cursor stays on row 3.
  panel().cursor = 3;
  run_action(app, Action::Mark);
  EXPECT_TRUE(marked("b.txt"));
  EXPECT_EQ(panel().cursor, 3u);
  EXPECT_EQ(panel().marked_size, 20u);
}

TEST_F(MarksTest, MarkAllNeverUnmarksAndInvertLeavesFolders) {
  // One file is marked beforehand, so a MarkAll that merely toggled each row would unmark it and
  // fail here.
  toggle_mark(panel(), 2);  // a.txt
  run_action(app, Action::MarkAll);
  EXPECT_TRUE(marked("pics") && marked("a.txt") && marked("b.txt"));
  EXPECT_EQ(panel().marks.size(), 3u);
  // 500 for pics, 10 for a.txt and 20 for b.txt.
  EXPECT_EQ(panel().marked_size, 530u);  // the measured folder counts

  // Leaves 510 marked. Inverting keeps pics as it is, drops a.txt and adds b.txt: 500 + 20 = 520.
  toggle_mark(panel(), 3);  // b.txt off: pics and a.txt marked
  run_action(app, Action::InvertMarks);
  EXPECT_TRUE(marked("pics"));
  EXPECT_FALSE(marked("a.txt"));
  EXPECT_TRUE(marked("b.txt"));
  EXPECT_EQ(panel().marked_size, 520u);
}

TEST_F(MarksTest, SelectionIsTheMarksElseTheCursorButNeverTheParentRow) {
  EXPECT_TRUE(selected_paths(panel()).empty());
  panel().cursor = 2;
  EXPECT_EQ(selected_paths(panel()), std::vector<std::filesystem::path>{root / "left" / "a.txt"});
  // Marked from the bottom up, yet the result is expected in listing order, pics before b.txt. The
  // cursor's own row, a.txt, no longer counts once there are marks.
  toggle_mark(panel(), 3);
  toggle_mark(panel(), 1);
  EXPECT_EQ(selected_paths(panel()),
            (std::vector<std::filesystem::path>{root / "left" / "pics", root / "left" / "b.txt"}));
}

TEST_F(CommandsTest, CursorMovesClampToTheListing) {
  auto l = root / "left";
  for (int i = 0; i < 20; ++i) app.panels()[0].entries.push_back(file(l, "f" + std::to_string(i)));
  struct Case {
    std::size_t from;
    std::size_t rows;
    Action action;
    std::size_t want;
  };
  // A page is one row less than the rows shown, and at least one: from 5 with 10 rows the cursor
  // goes to 5 + 9 = 14, and from 15 it stops at 19 instead of 24. With 1 row shown the step is
  // still 1, not 0, so PageDown never gets stuck.
  const Case cases[] = {
      {0, 10, Action::Up, 0},        {19, 10, Action::Down, 19},   {5, 10, Action::PageDown, 14},
      {15, 10, Action::PageDown, 19}, {3, 10, Action::PageUp, 0},    {5, 1, Action::PageDown, 6},
      {5, 2, Action::PageDown, 6},   {7, 10, Action::Home, 0},     {7, 10, Action::End, 19},
  };
  for (const Case& c : cases) {
    app.panels()[0].cursor = c.from;
    app.panels()[0].shown_rows = c.rows;
    run_action(app, c.action);
    EXPECT_EQ(app.panels()[0].cursor, c.want) << "from " << c.from << " rows " << c.rows;
  }
  // An empty listing has no last row. The index is unsigned, so a plain size - 1 would wrap to a
  // huge number; the cursor has to stay at 0.
  app.panels()[0].entries.clear();
  app.panels()[0].cursor = 0;
  for (Action a : {Action::Down, Action::End, Action::PageDown}) {
    run_action(app, a);
    EXPECT_EQ(app.panels()[0].cursor, 0u);
  }
}

TEST_F(CommandsTest, QuickSearchMatchesComposedFormsWhateverTheCase) {
  auto l = root / "left";
  app.panels()[0].entries = {file(l, "Alpha"), file(l, "cafe\u0301-menu"), file(l, "beta")};
  struct Case {
    const char* text;
    std::size_t want;
  };
  // The order matters, because the cursor carries over from case to case: "zzz" expects row 1 only
  // since the search before it ended there.
  const Case cases[] = {
      {"caf\u00E9", 1},  // typed composed, stored decomposed
      {"b", 2},
      {"CAF\u00C9", 1},  // capital letters find small ones
      {"zzz", 1},         // no match: the cursor stays where it was
      {"alpha", 0},
      {"", 0},
  };
  app.panels()[0].cursor = 0;
  for (const Case& c : cases) {
    app.input().quick_search = c.text;
    jump_to_quick_search(app);
    EXPECT_EQ(app.panels()[0].cursor, c.want) << c.text;
  }
}

TEST_F(CommandsTest, SortingTheSameKindTwiceReversesAndKeepsTheCursorOnItsName) {
  auto l = root / "left";
  Panel& p = app.panels()[0];
  p.entries = {file(l, "big", 300), file(l, "mid", 200), file(l, "small", 100)};
  p.cursor = 1;
  run_action(app, Action::SortSize);
  EXPECT_EQ(p.sort_key, SortKey::Size);
  // The first direction is remembered rather than assumed, so the test only demands that the
  // second sort flips it.
  bool first_reversed = p.sort_reversed;
  EXPECT_EQ(p.entries[p.cursor].name, "mid");
  run_action(app, Action::SortSize);
  EXPECT_NE(p.sort_reversed, first_reversed);
  EXPECT_EQ(p.entries[p.cursor].name, "mid");
  // Changing to another sort key starts unreversed, whatever the direction of the previous key
  // was.
  run_action(app, Action::SortName);
  EXPECT_EQ(p.sort_key, SortKey::Name);
  EXPECT_FALSE(p.sort_reversed);
  EXPECT_EQ(p.entries.front().name, "big");
  EXPECT_EQ(p.entries[p.cursor].name, "mid");
}

TEST_F(CommandsTest, CopyPathAppendsTheQuotedPathWithOneSpaceBetween) {
  auto l = root / "left";
  app.panels()[0].entries = {up(l), file(l, "my file")};
  std::string quoted = "'" + (l / "my file").string() + "'";
  struct Case {
    const char* before;
    std::string want;
  };
  // A space is put in only where the line has text that does not already end in one; the path is
  // always followed by a space, ready for the next word.
  const Case cases[] = {{"ls", "ls " + quoted + " "}, {"", quoted + " "}, {"ls ", "ls " + quoted + " "}};
  app.panels()[0].cursor = 1;
  for (const Case& c : cases) {
    app.input().command_line = c.before;
    run_action(app, Action::CopyPath);
    EXPECT_EQ(app.input().command_line, c.want);
  }
  // The parent row has no path to copy, so the command line is left exactly as it was.
  app.panels()[0].cursor = 0;
  app.input().command_line = "ls";
  run_action(app, Action::CopyPath);
  EXPECT_EQ(app.input().command_line, "ls");
}

TEST_F(CommandsTest, CopyPathQuotesForTheUsersShell) {
  auto l = root / "left";
  app.panels()[0].entries = {up(l), file(l, "it's")};
  app.panels()[0].cursor = 1;
  // Stops just before the apostrophe, so that each case can add its shell's own spelling of it.
  const std::string path = (l / "it").string();
  // Inside single quotes fish accepts a backslash before the quote, while bash has to close the
  // string, add an escaped quote and open it again. A SHELL that is not valid UTF-8 gets the bash
  // form, even though its last part is fish.
  const struct {
    const char* shell;
    std::string want;
  } cases[] = {
      {"/usr/bin/fish", "'" + path + "\\'s' "},
      {"/bin/bash", "'" + path + "'\\''s' "},
      {"\xff/fish", "'" + path + "'\\''s' "},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv env;
    env.set("SHELL", c.shell);
    app.input().command_line.clear();
    run_action(app, Action::CopyPath);
    EXPECT_EQ(app.input().command_line, c.want) << c.shell;
  }
}

TEST_F(CommandsTest, SwapKeepsTheSamePanelActive) {
  app.panels()[0].cursor = 3;
  app.panels()[0].entries = {file(root / "left", "x")};
  run_action(app, Action::SwapPanels);
  // The active index moves from 0 to 1 because the panel itself changed sides: the user stays in
  // the same folder.
  EXPECT_EQ(app.panels().active, 1u);
  EXPECT_EQ(app.panels().active_panel().path, root / "left");
}

// The go-to prompt as Alt+F1 opens it: what it says of a path that leads
// nowhere, and of one that leads to a file.
class GoToPrompt : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    app.looks().key_map = build_key_map(default_key_table()).value();
    run_jobs_inline();
  }
  // Pumps after each key, so that what one key started can report before the next key arrives.
  void press(KeyChord key) {
    handle_key_event(app, key);
    app.jobs().pump(app);
  }
  // Alt+F1, then the prompt (through "Type a path…" when the machine lists
  // places of its own), emptied and given `path`.
  void go_to(const std::string& path) {
    press(KeyChord{ChordKey::f(1), false, true});
    if (app.screens().modal && app.screens().modal->is<modal::Menu>()) press(KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
    // A failed ASSERT returns from this helper only, not from the test that called it.
    ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Prompt>());
    // Ctrl+U empties the field first; otherwise the path would be typed onto the text already
    // proposed.
    press(KeyChord{ChordKey::ch(U'u'), true});
    // Each byte becomes a key of its own, so the path has to be plain ASCII.
    for (char c : path) press(KeyChord{ChordKey::ch(static_cast<char32_t>(c))});
    press(KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  }
};

// Whether nothing is there or a file is, the panel has no folder to go to
// and the status line says so with the path it checked.
TEST_F(GoToPrompt, SaysNotAFolderOfAPathThatLeadsToNoFolder) {
  testing::write_file(root / "left" / "notes.txt", "x");
  testing::ScopedEnv env;
  env.set("HOME", (root / "home").string());
  const std::filesystem::path start = app.panels()[0].path;
  // A missing folder, a home path that is shown expanded, an existing file, which is shown in its
  // canonical form, and a path that goes on below a file.
  struct Case {
    std::string typed;
    std::string says;
  } const cases[] = {
      {(root / "nonexistent" / "zzz").string(), "Not a folder: " + (root / "nonexistent" / "zzz").string()},
      {"~/nothere", "Not a folder: " + (root / "home" / "nothere").string()},
      {(root / "left" / "notes.txt").string(),
       "Not a folder: " + std::filesystem::canonical(root / "left" / "notes.txt").string()},
      {(root / "left" / "notes.txt" / "in").string(), "Not a folder: " + (root / "left" / "notes.txt" / "in").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    go_to(c.typed);
    EXPECT_TRUE(pump_until([&] { return app.input().status_line.has_value(); }));
    EXPECT_EQ(app.input().status_line.value_or(""), c.says);
    EXPECT_EQ(app.panels()[0].path, start);
  }
  // After the refusals a real folder still works. The paths are compared in canonical form, since
  // the scratch root may be reached through a symlink.
  go_to((root / "right").string());
  EXPECT_TRUE(pump_until([&] { return app.panels()[0].path == std::filesystem::canonical(root / "right"); }));
}

// "+" and "-" on a real listing: "*" is any run of characters and "?" one,
// also where the name itself holds a "*" or a "?" at that place, so that
// "- *" leaves nothing marked behind.
class MarkGroupKeys : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    app.looks().key_map = build_key_map(default_key_table()).value();
  }
  void press(KeyChord key) {
    handle_key_event(app, key);
    app.jobs().pump(app);
  }
  // The key text must be one that parse_key_chord accepts, as its result is used unchecked.
  void mark_by(const char* key, const std::string& patterns) {
    press(*parse_key_chord(key));
    ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Prompt>());
    press(KeyChord{ChordKey::ch(U'u'), true});
    for (char c : patterns) press(KeyChord{ChordKey::ch(static_cast<char32_t>(c))});
    press(KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  }
  // Reduces the full paths to names, in a set, so the comparison does not depend on the order of
  // the marks.
  std::set<std::string> marked_names() {
    std::set<std::string> out;
    for (const std::string& m : app.panels()[0].marks) out.insert(std::filesystem::path(m).filename().string());
    return out;
  }
};

TEST_F(MarkGroupKeys, StarsAndQuestionMarksMatchNamesThatHoldThem) {
  const std::vector<std::string> names = {"*star*", "*.txt", "a*b", "x?y", "plain.txt", "ab"};
  for (const std::string& n : names) testing::write_file(root / "left" / n, "x");
  change_panel_folder(app, 0, root / "left");
  // The listing arrives later, through the pump: six files and the parent row make 7 entries.
  ASSERT_TRUE(pump_until([&] { return app.panels()[0].entries.size() == names.size() + 1; }));
  // A star may also stand for nothing, so "a*b" finds "ab" as well as "a*b", and "**t" means the
  // same as "*t". A question mark needs exactly one character, so "?*" is any name that is not
  // empty.
  struct Case {
    std::string patterns;
    std::set<std::string> marked;
  } const cases[] = {
      {"*", {"*star*", "*.txt", "a*b", "x?y", "plain.txt", "ab"}},
      {"*.txt", {"*.txt", "plain.txt"}},
      {"*s*", {"*star*"}},
      {"a*b", {"a*b", "ab"}},
      {"x?y", {"x?y"}},
      {"?*", {"*star*", "*.txt", "a*b", "x?y", "plain.txt", "ab"}},
      {"**t", {"*.txt", "plain.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patterns);
    mark_by("+", c.patterns);
    EXPECT_EQ(marked_names(), c.marked);
    // Checks the unmarking and also gives the next pattern an empty start, since "+" adds to the
    // marks already there.
    mark_by("-", "*");
    EXPECT_TRUE(app.panels()[0].marks.empty());
    EXPECT_EQ(app.panels()[0].marked_size, 0u);
  }
}

}  // namespace
}  // namespace quendral::testing_commands

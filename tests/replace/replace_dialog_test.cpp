#include "app/replace/replace_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/commands/key_entry.h"
#include "app/dialogs/message.h"
#include "app/ui/modal_draw.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/file_io.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The replace dialog driven by the keys a user presses over a folder of
// three files with foo in them.
class ReplaceDialogKeys : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    Result<KeyMap> keys = build_key_map(default_key_table());
    ASSERT_TRUE(keys.ok());
    app.looks().key_map = *keys;
    env.set("TMPDIR", (root / "right").string());
    l = root / "left";
    write_file(l / "a.txt", "foo\n");
    write_file(l / "b.txt", "foo 1\nfoo 2\nfoo 3\n");
    write_file(l / "c.txt", "no match\n");
    fs::create_directories(l / "d");
    write_file(l / "d" / "e.txt", "x foo\n");
    Panel& panel = app.panels()[0];
    panel.entries = {up(l), dir(l, "d"), file(l, "a.txt"), file(l, "b.txt"), file(l, "c.txt")};
  }

  void press(const std::string& key) {
    Result<KeyChord> chord = parse_key_chord(key);
    ASSERT_TRUE(chord.ok()) << key;
    handle_key_event(app, *chord);
  }
  void type(std::string_view text) {
    for (char c : text) handle_key_event(app, KeyChord{ChordKey::ch(static_cast<unsigned char>(c))});
  }
  ReplaceDialog* dialog() {
    auto* screen = app.screens().modal ? app.screens().modal->as<modal::Replace>() : nullptr;
    return screen ? &screen->dialog : nullptr;
  }
  bool idle() { return dialog() == nullptr || !dialog()->job; }
  // The dialog's rows as drawn, one text a row.
  std::vector<std::string> screen_rows() {
    term::Buffer buffer(term::Rect{0, 0, 100, 24});
    draw_dialog(buffer, buffer.area(), app, *app.screens().modal);
    std::vector<std::string> rows;
    for (std::uint16_t y = 0; y < 24; ++y) {
      std::string text = buffer.row_text(y);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      rows.push_back(text);
    }
    return rows;
  }
  bool shows(const std::string& part) {
    for (const std::string& r : screen_rows())
      if (r.find(part) != std::string::npos) return true;
    return false;
  }
  void preview(const std::string& find, const std::string& with) {
    press("Alt+R");
    ASSERT_NE(dialog(), nullptr);
    type(find);
    press("Tab");
    type(with);
    press("Enter");
    ASSERT_TRUE(pump_until([&] { return idle(); }));
  }

  // The backup copies the replaces left in the temporary folder, each with
  // its permission bits.
  std::vector<std::pair<fs::path, fs::perms>> backup_copies() {
    std::vector<std::pair<fs::path, fs::perms>> copies;
    for (const auto& e : fs::recursive_directory_iterator(root / "right"))
      if (e.is_regular_file() && e.path().filename() != ".lock") copies.emplace_back(e.path(), e.status().permissions());
    return copies;
  }

  testing::ScopedEnv env;
  fs::path l;
};

// Alt+R in a place that is no folder on the disk says so and opens nothing:
// inside an archive as inside a history or a snapshot.
TEST_F(ReplaceDialogKeys, AltRInsideAnArchiveOrAHistorySaysItWorksOnTheDiskOnly) {
  write_file(l / "pack.zip", "");
  write_file(l / "t.tar.zst", "");
  for (const fs::path& folder : {l / "pack.zip" / "tree", l / "t.tar.zst" / "tree", l / "@history" / "abc",
                                 l / ".zfs" / "snapshot" / "daily"}) {
    Panel& panel = app.panels()[0];
    panel.path = folder;
    panel.entries = {up(folder), file(folder, "a.txt")};
    panel.cursor = 1;
    app.input().status_line.reset();
    press("Alt+R");
    EXPECT_EQ(dialog(), nullptr) << folder;
    EXPECT_EQ(app.input().status_line, "Find and replace works on folders on a disk, not here.") << folder;
  }
}

TEST_F(ReplaceDialogKeys, PreviewWriteAndUndo) {
  fs::permissions(l / "b.txt", fs::perms(0640));
  preview("foo", "bar");
  ASSERT_TRUE(dialog()->plan);
  EXPECT_TRUE(shows("Find and replace in \"left\"")) << ::testing::PrintToString(screen_rows());
  EXPECT_TRUE(shows("5 changes in 3 files ticked")) << ::testing::PrintToString(screen_rows());
  EXPECT_TRUE(shows("[x] d/e.txt (1)"));
  EXPECT_TRUE(shows("    [x]     2 − foo 2"));
  EXPECT_TRUE(shows("             + bar 2"));
  EXPECT_TRUE(shows("Tab next field · ↓ the changes · Enter preview again · Esc close"));

  // Down into the list: a.txt, its change, b.txt, its first and second
  // change; Space unticks that one.
  press("Down");
  for (int i = 0; i < 4; ++i) press("Down");
  press("Space");
  EXPECT_TRUE(shows("[-] b.txt (3)"));
  EXPECT_TRUE(shows("4 changes in 3 files ticked"));
  EXPECT_TRUE(shows("Space tick or untick · Enter Replace 4 in 3 files · Tab the fields · Esc back"));
  press("Enter");
  ASSERT_TRUE(pump_until([&] { return dialog() == nullptr; }));
  EXPECT_EQ(app.input().status_line, "Replaced 4 in 3 files · Ctrl+Z undoes it");
  EXPECT_EQ(read_file(l / "b.txt"), "bar 1\nfoo 2\nbar 3\n");
  EXPECT_EQ(read_file(l / "d" / "e.txt"), "x bar\n");
  ASSERT_EQ(app.session().undo_list.size(), 1u);
  // The old bytes are kept for nobody but their owner, whatever the
  // files' own permissions.
  const auto copies = backup_copies();
  EXPECT_EQ(copies.size(), 3u);
  for (const auto& [copy, perms] : copies) EXPECT_EQ(static_cast<unsigned>(perms), 0600u) << copy;

  press("Ctrl+Z");
  ASSERT_TRUE(pump_until([&] { return app.input().status_line == "Undone: replace in 3 items"; }))
      << app.input().status_line.value_or("");
  EXPECT_TRUE(app.session().undo_list.empty());
  EXPECT_EQ(read_file(l / "a.txt"), "foo\n");
  EXPECT_EQ(read_file(l / "b.txt"), "foo 1\nfoo 2\nfoo 3\n");
  EXPECT_EQ(read_file(l / "d" / "e.txt"), "x foo\n");
  // Each file has its own permissions back, and no copy is left.
  EXPECT_EQ(fs::status(l / "b.txt").permissions(), fs::perms(0640));
  EXPECT_TRUE(backup_copies().empty());
}

// A file in UTF-32 begins with the same two bytes as one in UTF-16: read as
// UTF-16 it would be written back in UTF-16, its characters cut in halves.
// It is no text the replace knows, and is left as it is.
TEST_F(ReplaceDialogKeys, AFileInUtf32IsLeftAsItIs) {
  std::string wide("\xFF\xFE\0\0", 4);
  for (char c : std::string("foo\n")) wide += std::string{c, '\0', '\0', '\0'};
  write_file(l / "wide.txt", wide);
  app.panels()[0].entries.push_back(file(l, "wide.txt"));
  preview("o", "ab");
  ASSERT_TRUE(dialog()->plan);
  EXPECT_FALSE(shows("wide.txt")) << ::testing::PrintToString(screen_rows());
  // The four text files with an o, and not the fifth.
  EXPECT_TRUE(shows("changes in 4 files ticked")) << ::testing::PrintToString(screen_rows());
  press("Down");
  press("Enter");
  ASSERT_TRUE(pump_until([&] { return dialog() == nullptr; }));
  EXPECT_EQ(read_file(l / "a.txt"), "fabab\n");
  EXPECT_EQ(read_file(l / "wide.txt"), wide);
}

// A file changed after the preview is left out, the others are written:
// the report says both, what was done first and each file left out with
// its whole reason; the undo of a file changed since says so the same way,
// and keeps the copy of its old text where it says, while the copy of the
// file it gave back goes.
TEST_F(ReplaceDialogKeys, FilesLeftOutAreListedBesideWhatWasReplaced) {
  preview("foo", "bar");
  ASSERT_TRUE(dialog()->plan);
  write_file(l / "a.txt", "foo\nmore\n");
  press("Down");
  press("Enter");
  ASSERT_TRUE(pump_until([&] { return dialog() == nullptr; }));
  const auto* report = app.screens().modal ? app.screens().modal->as<modal::Message>() : nullptr;
  ASSERT_NE(report, nullptr) << app.input().status_line.value_or("");
  EXPECT_EQ(report->title, "Some files were left as they are");
  EXPECT_EQ(report->text, "Replaced 4 in 2 files · Ctrl+Z undoes it\n\nDetails:\n" + (l / "a.txt").string() +
                              ": Not the same file any more: left as it is.");
  EXPECT_EQ(app.input().status_line, "Replaced 4 in 2 files · Ctrl+Z undoes it");
  EXPECT_EQ(read_file(l / "b.txt"), "bar 1\nbar 2\nbar 3\n");
  press("Esc");
  ASSERT_FALSE(app.screens().modal);

  write_file(l / "b.txt", "bar 1\nbar 2\nbar 3\nmine\n");
  ASSERT_EQ(backup_copies().size(), 2u);
  press("Ctrl+Z");
  ASSERT_TRUE(pump_until([&] { return app.screens().modal && app.screens().modal->as<modal::Message>(); }));
  EXPECT_EQ(read_file(l / "d" / "e.txt"), "x foo\n");
  EXPECT_EQ(read_file(l / "b.txt"), "bar 1\nbar 2\nbar 3\nmine\n");
  const auto copies = backup_copies();
  ASSERT_EQ(copies.size(), 1u);
  const fs::path kept = copies.front().first;
  EXPECT_EQ(read_file(kept), "foo 1\nfoo 2\nfoo 3\n");
  report = app.screens().modal->as<modal::Message>();
  EXPECT_EQ(report->text, "Not the same file any more: left as it is.\n\nDetails:\n" + (l / "b.txt").string() +
                              ": Not the same file any more: left as it is. The text it had before the replace is "
                              "kept in " + kept.string() + ".");
  EXPECT_TRUE(app.session().undo_list.empty());
}

TEST_F(ReplaceDialogKeys, FieldsOptionsAndMessages) {
  press("Alt+R");
  ASSERT_NE(dialog(), nullptr);
  press("Enter");
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  EXPECT_TRUE(shows("Type what to find."));

  // A pattern the engine refuses: its own words.
  press("Tab");
  press("Tab");
  press("Space");  // Regular expression
  EXPECT_TRUE(dialog()->regex);
  press("Shift+Tab");
  press("Shift+Tab");
  type("(a)\\1");
  press("Enter");
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  EXPECT_EQ(dialog()->message, "backreferences are not supported");

  press("Ctrl+U");
  type("nothing-here");
  press("Enter");
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  EXPECT_TRUE(shows("Nothing to replace in 4 files."));
  press("Down");  // no list to go into
  EXPECT_EQ(dialog()->focus, static_cast<unsigned>(kFocusFind));

  // Whole words and case: FOO matches foo only as a word.
  press("Ctrl+U");
  type("FOO");
  EXPECT_FALSE(dialog()->plan);
  press("Tab");
  press("Tab");
  press("Space");  // regular expression off
  press("Tab");
  press("Tab");
  press("Space");  // whole words on
  press("Enter");
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  EXPECT_TRUE(shows("5 changes in 3 files ticked"));

  // A typed character drops the preview; Esc from the list goes back to the
  // fields, Esc there closes.
  press("Down");
  EXPECT_EQ(dialog()->focus, static_cast<unsigned>(kFocusPreview));
  press("Esc");
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->focus, static_cast<unsigned>(kFocusFind));
  type("x");
  EXPECT_FALSE(dialog()->plan);
  press("Esc");
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(read_file(l / "a.txt"), "foo\n");
}

TEST_F(ReplaceDialogKeys, EscWhileLookingStopsAndTheStoppedPlanIsShown) {
  std::vector<std::function<void()>> held;
  app.jobs().set_launcher([&](std::function<void()> body) { held.push_back(std::move(body)); });
  press("Alt+R");
  type("foo");
  press("Enter");
  ASSERT_EQ(held.size(), 1u);
  type("x");  // ignored while the job runs
  EXPECT_EQ(dialog()->find, "foo");
  press("Esc");
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(shows("stopping…"));
  EXPECT_TRUE(shows("Esc stops"));
  held[0]();
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  ASSERT_TRUE(dialog()->plan);
  EXPECT_TRUE(dialog()->plan->stopped);
  EXPECT_TRUE(shows("0 changes in 0 files ticked") || shows("Nothing to replace in 0 files."));
  EXPECT_EQ(read_file(l / "a.txt"), "foo\n");
}

// What is searched is the selection: the marked items, else the file or
// folder under the cursor; on "..", the whole folder.
TEST_F(ReplaceDialogKeys, TheSelectionIsWhatIsSearched) {
  struct Case {
    std::size_t cursor;  // d, a.txt, b.txt, c.txt from 1 on
    std::vector<std::string> marked;
    const char* title;
    const char* ticked;
  } cases[] = {
      {2, {"a.txt", "c.txt"}, "Find and replace in 2 items", "1 change in 1 file ticked"},
      {3, {}, "Find and replace in \"b.txt\"", "3 changes in 1 file ticked"},
      {1, {}, "Find and replace in \"d\"", "1 change in 1 file ticked"},
      {0, {}, "Find and replace in \"left\"", "5 changes in 3 files ticked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Panel& panel = app.panels()[0];
    panel.cursor = c.cursor;
    panel.marks.clear();
    for (const std::string& name : c.marked) panel.marks.insert((l / name).string());
    preview("foo", "bar");
    EXPECT_TRUE(shows(c.title)) << ::testing::PrintToString(screen_rows());
    EXPECT_TRUE(shows(c.ticked)) << ::testing::PrintToString(screen_rows());
    press("Esc");
    ASSERT_EQ(dialog(), nullptr);
  }
}

}  // namespace
}  // namespace quendral::testing_commands

// The folder compare as a user drives it: Ctrl+F2 on the two panels, the
// status line, the badges drawn in both panels and the compare menu's rows
// chosen by their digits.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "app/commands/job_results.h"
#include "app/commands/key_entry.h"
#include "app/compare/folder_compare_run.h"
#include "app/compare/sync_dialog.h"
#include "app/dialogs/menu.h"
#include "app/replace/replace_dialog.h"
#include "app/term/buffer.h"
#include "app/ui/file_panel.h"
#include "core/base/utf8.h"
#include "core/compare/folder_compare.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "tests/commands/commands_fixture.h"
#include "tests/compare/compare_reported.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

class FolderCompareKeysTest : public testing_commands::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    Result<KeyMap> keys = build_key_map(default_key_table());
    ASSERT_TRUE(keys.ok());
    app.looks().key_map = *keys;
  }

  // A file with its times set, so that size and date decide as meant.
  void put(const fs::path& p, const std::string& bytes, std::int64_t seconds = 1'000'000) {
    fs::create_directories(p.parent_path());
    testing::write_file(p, bytes);
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
  fs::path left() const { return root / "left"; }
  fs::path right() const { return root / "right"; }

  void list_panels() {
    load_panel_listing(app, 0, std::nullopt);
    load_panel_listing(app, 1, std::nullopt);
  }
  void press(const std::string& key) {
    Result<KeyChord> chord = parse_key_chord(key);
    ASSERT_TRUE(chord.ok()) << key;
    handle_key_event(app, *chord);
  }
  std::string status() const { return app.input().status_line.value_or(""); }
  // Ctrl+F2 with the panels not compared yet, and the walk's end applied.
  void compare() {
    press("Ctrl+F2");
    ASSERT_TRUE(pump_until([&] { return !status().starts_with("Comparing the folders"); })) << status();
  }
  modal::Menu* menu() { return app.screens().modal ? app.screens().modal->as<modal::Menu>() : nullptr; }
  std::vector<std::string> menu_rows() {
    std::vector<std::string> rows;
    if (modal::Menu* m = menu())
      for (const modal::MenuEntry& e : m->entries) rows.push_back(e.key + " " + e.label);
    return rows;
  }
  // Ctrl+F2 again, and the row of the compare menu keyed `digit`.
  void choose(const std::string& digit) {
    press("Ctrl+F2");
    ASSERT_NE(menu(), nullptr) << status();
    press(digit);
    ASSERT_EQ(menu(), nullptr);
    pump_until([] { return true; });
  }

  // The badge drawn in front of each entry of a panel, by name: the first
  // two cells of its row (a name that is no UTF-8 is found as it is shown).
  std::map<std::string, std::string> badges(unsigned side) {
    term::Buffer buffer(term::Rect{0, 0, 60, 30});
    draw_panel(buffer, app, side, buffer.area());
    std::map<std::string, std::string> out;
    for (std::uint16_t y = 1; y + 1 < buffer.area().height; ++y) {
      std::string row;
      for (std::uint16_t x = 1; x + 1 < buffer.area().width; ++x) row += buffer.at(x, y).symbol;
      for (const PanelEntry& e : app.panels()[side].entries) {
        if (e.is_parent_row()) continue;
        if (row.find(" " + to_valid_utf8(e.name.str()) + " ") == std::string::npos) continue;
        std::string badge;
        for (std::uint16_t x = 1; x < 3; ++x) badge += buffer.at(x, y).symbol;
        while (!badge.empty() && badge.back() == ' ') badge.pop_back();
        out[e.name.str()] = badge;
      }
    }
    return out;
  }
};

TEST_F(FolderCompareKeysTest, AnExtraFileTheFilterAndTheEndOfTheCompare) {
  for (int i = 0; i < 12; ++i) {
    put(left() / ("f" + std::to_string(i)), "abcd");
    put(right() / ("f" + std::to_string(i)), "abcd");
  }
  put(left() / "extra", "wxyz");
  list_panels();

  compare();
  EXPECT_EQ(status(), "1 only on the left (4 B) \u00b7 12 the same (48 B)");
  std::map<std::string, std::string> shown = badges(0);
  EXPECT_EQ(shown["extra"], "+");
  EXPECT_EQ(shown["f0"], "=");
  EXPECT_EQ(shown.size(), 13u);
  shown = badges(1);
  EXPECT_EQ(shown.count("extra"), 0u);
  EXPECT_EQ(shown["f11"], "=");

  // A second press offers the menu, keyed 1 to 6.
  press("Ctrl+F2");
  EXPECT_EQ(menu_rows(), (std::vector<std::string>{"1 Mark the differences", "2 Show the differences only",
                                                   "3 Compare again, byte by byte", "4 Stop comparing",
                                                   "5 Make right like left", "6 Make left like right"}));
  press("Escape");

  choose("2");
  EXPECT_EQ(entry_names(0), (std::vector<std::string>{"..", "extra"}));
  EXPECT_EQ(entry_names(1), (std::vector<std::string>{".."}));
  EXPECT_EQ(status(), "1 only on the left (4 B) \u00b7 12 the same (48 B)");
  press("Ctrl+F2");
  ASSERT_FALSE(menu_rows().empty());
  EXPECT_EQ(menu_rows()[1], "2 Show everything again");
  press("Escape");

  // Stopping while only the differences show lists everything again,
  // without badges.
  choose("4");
  EXPECT_EQ(status(), "No longer comparing the folders");
  EXPECT_EQ(entry_names(0).size(), 14u);
  EXPECT_EQ(entry_names(1).size(), 13u);
  EXPECT_EQ(badges(0)["extra"], "");
  EXPECT_EQ(badges(1)["f0"], "");
  // Not compared any more: the key compares again.
  press("Ctrl+F2");
  EXPECT_EQ(menu(), nullptr);
}

TEST_F(FolderCompareKeysTest, EachPanelReadsTheStatesFromItsOwnSide) {
  put(left() / "newer", "new text", 2'000'000);
  put(right() / "newer", "old", 1'000'000);
  put(left() / "differs", "one", 1'000'000);
  put(right() / "differs", "three", 1'000'001);
  put(right() / "theirs", "x");
  put(left() / "same", "abc");
  put(right() / "same", "abc");
  list_panels();
  compare();
  EXPECT_EQ(badges(0), (std::map<std::string, std::string>{{"newer", ">"}, {"differs", "\u2260"}, {"same", "="}}));
  EXPECT_EQ(badges(1), (std::map<std::string, std::string>{
                           {"newer", "<"}, {"differs", "\u2260"}, {"theirs", "+"}, {"same", "="}}));

  // Marking takes what is newer or only on a side to that side's panel, and
  // what differs to both.
  choose("1");
  EXPECT_EQ(status(),
            "Marked 4: F5 copies what the other side lacks, not the 3 on both sides (Ctrl+F2, 5 or 6 replaces them)");
  EXPECT_EQ(app.panels()[0].marks, (std::set<std::string>{(left() / "differs").string(), (left() / "newer").string()}));
  EXPECT_EQ(app.panels()[1].marks,
            (std::set<std::string>{(right() / "differs").string(), (right() / "theirs").string()}));
  choose("1");
  EXPECT_EQ(status(), "Marked 0: F5 copies them to the other side");

  // Rows 5 and 6 open the plan of making one folder like the other, each
  // in its direction; Esc closes it once its plan is there.
  for (const auto& [row, title] : {std::pair{"5", "Make right like left"}, std::pair{"6", "Make left like right"}}) {
    choose(row);
    modal::Sync* sync = app.screens().modal ? app.screens().modal->as<modal::Sync>() : nullptr;
    ASSERT_NE(sync, nullptr) << row;
    EXPECT_EQ(sync->dialog.title, title);
    ASSERT_TRUE(pump_until([&] { return !sync->dialog.job; }));
    press("Escape");
    EXPECT_FALSE(app.screens().modal.has_value());
  }

  // The panels swapped: each keeps its side of the compare.
  press("Ctrl+U");
  EXPECT_EQ(badges(0)["theirs"], "+");
  EXPECT_EQ(badges(1)["newer"], ">");
}

// F5 copies what the marking said it copies, and the compare follows the
// copy: the file copied is the same on both sides now.
TEST_F(FolderCompareKeysTest, WhatF5CopiesOfTheMarkedDifferencesAndTheCompareAfterIt) {
  put(left() / "newer", "new text", 2'000'000);
  put(right() / "newer", "old", 1'000'000);
  put(left() / "mine", "m");
  put(right() / "theirs", "x");
  list_panels();
  compare();
  choose("1");
  EXPECT_EQ(status(),
            "Marked 3: F5 copies what the other side lacks, not the 1 on both sides (Ctrl+F2, 5 or 6 replaces it)");
  // With the pair made alike, only entries on one side are marked: F5
  // copies them all.
  for (Panel& panel : app.panels()) {
    panel.marks.clear();
    panel.marked_size = 0;
  }
  put(right() / "newer", "new text", 2'000'000);
  choose("3");
  ASSERT_TRUE(pump_until([&] { return !status().starts_with("Comparing the folders"); })) << status();
  choose("1");
  EXPECT_EQ(status(), "Marked 2: F5 copies them to the other side");

  press("Tab");
  ASSERT_EQ(app.panels().active, 1u);
  press("F5");
  ASSERT_TRUE(app.screens().modal.has_value());
  press("Enter");
  ASSERT_TRUE(pump_until([&] {
    const FolderCompare* compare = panels_folder_compare(app);
    // The left panel lists the copy once its relisting is in, which may
    // come after the compare that followed the copy.
    const auto& listed = app.panels()[0].entries;
    return !app.jobs().find<FileOperationJob>() && compare && testing_compare::compare_reported(app) &&
           std::any_of(listed.begin(), listed.end(), [](const PanelEntry& e) { return e.name.str() == "theirs"; });
  })) << status();
  EXPECT_TRUE(fs::exists(left() / "theirs"));
  EXPECT_TRUE(status().starts_with("Copied")) << status();
  EXPECT_NE(status().find("1 only on the left (1 B)"), std::string::npos) << status();
  EXPECT_EQ(badges(0)["theirs"], "=");
  EXPECT_EQ(badges(1)["theirs"], "=");
}

// A file job compares the folders again when it touched one of them only.
TEST_F(FolderCompareKeysTest, AFileJobComparesAgainOnlyWhenItTouchedTheComparedFolders) {
  put(left() / "a", "x");
  put(right() / "a", "x");
  list_panels();
  compare();
  struct Case {
    std::string typed;  // the new folder's name, in the left panel
    bool again;
  };
  for (const Case& c : {Case{"../elsewhere", false}, Case{"inside", true}}) {
    SCOPED_TRACE(c.typed);
    const FolderCompare* before = panels_folder_compare(app);
    press("F7");
    for (char ch : c.typed) press(std::string(1, ch));
    press("Enter");
    ASSERT_TRUE(pump_until([&] {
      // A compare made again has its summary on the status line.
      return !app.jobs().find<FileOperationJob>() && (!c.again || testing_compare::compare_reported(app));
    })) << status();
    EXPECT_EQ(panels_folder_compare(app) != before, c.again);
    EXPECT_EQ(status().find("only on the left") != std::string::npos, c.again) << status();
  }
  EXPECT_TRUE(fs::is_directory(root / "elsewhere"));
  EXPECT_TRUE(fs::is_directory(left() / "inside"));
}

// A replace in files compares the folders again only when it wrote in
// them: one in another folder leaves its own words alone on the status line.
TEST_F(FolderCompareKeysTest, AReplaceComparesAgainOnlyWhenItWroteInTheComparedFolders) {
  testing::ScopedEnv env;  // the replace keeps its backups outside the folders
  fs::create_directories(root / "tmp");
  env.set("TMPDIR", (root / "tmp").string());
  put(left() / "a", "x");
  put(right() / "a", "x");
  put(left() / "note.txt", "foo\n");
  put(root / "elsewhere" / "note.txt", "foo\n");
  list_panels();
  compare();
  const auto type = [&](const std::string& text) {
    for (char ch : text) press(std::string(1, ch));
  };
  struct Case {
    std::string folder;  // where the left panel goes first
    std::string entry;   // what the replace is run on
    bool again;
  };
  for (const Case& c : {Case{"..", "elsewhere", false}, Case{"left", "note.txt", true}}) {
    SCOPED_TRACE(c.entry);
    Panel& panel = app.panels()[0];
    for (const std::string& name : {c.folder, c.entry}) {
      const auto at = std::find_if(panel.entries.begin(), panel.entries.end(),
                                   [&](const PanelEntry& e) { return e.name.str() == name; });
      ASSERT_NE(at, panel.entries.end()) << name;
      panel.cursor = static_cast<std::size_t>(at - panel.entries.begin());
      if (name == c.folder) press("Enter");
    }
    const FolderCompare* before = panels_folder_compare(app);
    press("Alt+R");
    const auto replace = [&] { return app.screens().modal ? app.screens().modal->as<modal::Replace>() : nullptr; };
    ASSERT_NE(replace(), nullptr) << status();
    type("foo");
    press("Tab");
    type("bar");
    press("Enter");
    ASSERT_TRUE(pump_until([&] { return replace() && !replace()->dialog.job; }));
    press("Down");
    press("Enter");
    ASSERT_TRUE(pump_until([&] { return !replace() && (!c.again || testing_compare::compare_reported(app)); }))
        << status();
    pump_until([] { return true; });
    EXPECT_EQ(panels_folder_compare(app) != before, c.again);
    if (c.again)
      EXPECT_EQ(status(), "Replaced 1 in 1 file \u00b7 Ctrl+Z undoes it \u00b7 1 only on the left (4 B) \u00b7 "
                          "1 the same (1 B)");
    else
      EXPECT_EQ(status(), "Replaced 1 in 1 file \u00b7 Ctrl+Z undoes it");
  }
  EXPECT_EQ(testing::read_file(root / "elsewhere" / "note.txt"), "bar\n");
  EXPECT_EQ(testing::read_file(left() / "note.txt"), "bar\n");
}

TEST_F(FolderCompareKeysTest, ByteByByteAndBackBySizeAndDate) {
  put(left() / "a", "abcd", 1'000'000);
  put(right() / "a", "abce", 1'000'000);
  list_panels();
  compare();
  EXPECT_EQ(badges(0)["a"], "=");
  EXPECT_EQ(status(), "The folders are the same");

  choose("3");
  ASSERT_TRUE(pump_until([&] { return !status().starts_with("Comparing the folders"); }));
  EXPECT_EQ(badges(0)["a"], "\u2260");
  EXPECT_EQ(status(), "1 different (4 B)");
  press("Ctrl+F2");
  ASSERT_FALSE(menu_rows().empty());
  EXPECT_EQ(menu_rows()[2], "3 Compare again, by size and date");
  press("Escape");
}

TEST_F(FolderCompareKeysTest, MarksStayBelowTheComparedFoldersOnly) {
  put(left() / "sub" / "inner", "left side");
  put(right() / "sub" / "inner", "right", 1'000'001);
  list_panels();
  compare();
  EXPECT_EQ(badges(0)["sub"], "\u2260");
  // Into the folder: its entries keep their marks.
  app.panels()[0].cursor = 1;
  ASSERT_EQ(app.panels()[0].current()->name.str(), "sub");
  press("Enter");
  EXPECT_EQ(app.panels()[0].path, left() / "sub");
  EXPECT_EQ(badges(0)["inner"], "\u2260");
  // Above the compared folder: none.
  press("Backspace");
  press("Backspace");
  EXPECT_EQ(app.panels()[0].path, root);
  EXPECT_EQ(badges(0)["left"], "");
}

// A name that is no UTF-8 is compared, marked and looked up by its bytes,
// in a subfolder too: it showed no badge (or its folder's) and was left
// out of the marking, though the summary counted it.
TEST_F(FolderCompareKeysTest, ANameThatIsNoUtf8HasItsOwnMark) {
  const std::string latin1 = "n\xfcl.txt";
  put(left() / latin1, "abc");
  put(left() / "sub" / latin1, "de");
  for (const fs::path& side : {left(), right()}) {
    put(side / "same", "s");
    put(side / "sub" / "same", "s");
  }
  list_panels();
  compare();
  EXPECT_EQ(status(), "2 only on the left (5 B) \u00b7 2 the same (2 B)");
  EXPECT_EQ(badges(0), (std::map<std::string, std::string>{{latin1, "+"}, {"same", "="}, {"sub", "\u2260"}}));
  choose("1");
  EXPECT_EQ(status(), "Marked 3: F5 copies what the other side lacks, not the 2 on both sides (Ctrl+F2, 5 or 6 "
                      "replaces them)");
  EXPECT_EQ(app.panels()[0].marks,
            (std::set<std::string>{(left() / latin1).string(), (left() / "sub").string()}));

  app.panels()[0].cursor = 0;
  while (app.panels()[0].current()->name.str() != "sub") ++app.panels()[0].cursor;
  press("Enter");
  ASSERT_EQ(app.panels()[0].path, left() / "sub");
  EXPECT_EQ(badges(0), (std::map<std::string, std::string>{{latin1, "+"}, {"same", "="}}));
  choose("1");
  EXPECT_EQ(app.panels()[0].marks, (std::set<std::string>{(left() / "sub" / latin1).string()}));
}

TEST_F(FolderCompareKeysTest, TheStatusLineCountsWhileTheWalkRunsAndAStopKeepsItsWord) {
  for (int i = 0; i < 3; ++i) put(left() / std::to_string(i), "x");
  list_panels();
  std::vector<std::function<void()>> held;
  app.jobs().set_launcher([&](std::function<void()> body) { held.push_back(std::move(body)); });
  press("Ctrl+F2");
  EXPECT_EQ(status(), "Comparing the folders: 0 looked at\u2026");
  // Stopped before the walk went on: its end says nothing over the stop.
  choose("4");
  EXPECT_EQ(status(), "No longer comparing the folders");
  ASSERT_EQ(held.size(), 1u);
  held[0]();
  app.jobs().pump(app);
  EXPECT_EQ(status(), "No longer comparing the folders");
  EXPECT_FALSE(app.panels()[0].compare);
}

TEST_F(FolderCompareKeysTest, CountsAreGroupedByThrees) {
  // 12,345 files on the left only.
  for (int i = 0; i < 12'345; ++i) {
    const fs::path p = left() / std::to_string(i);
    const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  list_panels();
  compare();
  EXPECT_EQ(status(), "12\u202f345 only on the left (0 B)");
}

// The walk reads and never writes: every entry of both trees keeps its
// change time through the compare, its menu and its filter.
TEST_F(FolderCompareKeysTest, NothingIsWritten) {
  put(left() / "a", "one");
  put(right() / "a", "other text", 3'000'000);
  put(left() / "sub" / "b", "b");
  put(right() / "sub" / "c", "c");
  auto change_times = [&] {
    std::map<std::string, std::int64_t> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
      struct stat st {};
      if (::lstat(e.path().c_str(), &st) == 0) out[e.path().string()] = st.st_ctim.tv_sec * 1'000'000'000 + st.st_ctim.tv_nsec;
    }
    return out;
  };
  const auto before = change_times();
  list_panels();
  compare();
  choose("3");
  ASSERT_TRUE(pump_until([&] { return !status().starts_with("Comparing the folders"); }));
  choose("2");
  choose("1");
  choose("4");
  EXPECT_EQ(change_times(), before);
}

}  // namespace
}  // namespace quendral

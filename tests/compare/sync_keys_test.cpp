// Making one folder like another as a user does it: Ctrl+F2 compares the
// panels, row 5 or 6 of the compare menu opens the sync dialog, which plans
// at once; Space ticks the delete box, Enter carries the plan out, and
// Ctrl+Z takes the whole run back.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/commands/job_results.h"
#include "app/commands/key_entry.h"
#include "app/compare/folder_compare_run.h"
#include "app/compare/sync_dialog.h"
#include "app/dialogs/menu.h"
#include "app/dialogs/message.h"
#include "app/shell/jobs.h"
#include "app/term/buffer.h"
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

// Every entry below a folder with what it holds: a file's bytes, a link's
// target, "<dir>" for a folder.
std::map<std::string, std::string> synced_tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = it->path().lexically_relative(root);
    if (it->is_symlink()) out[rel.string()] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory()) out[rel.string()] = "<dir>";
    else out[rel.string()] = testing::read_file(it->path());
  }
  return out;
}

class SyncKeysTest : public testing_commands::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    fs::create_directories(root / "data");
    env.set("XDG_DATA_HOME", (root / "data").string());
    Result<KeyMap> keys = build_key_map(default_key_table());
    ASSERT_TRUE(keys.ok());
    app.looks().key_map = *keys;
  }

  void put(const fs::path& p, const std::string& bytes, std::int64_t seconds = 1'000'000) {
    fs::create_directories(p.parent_path());
    testing::write_file(p, bytes);
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
  fs::path left() const { return root / "left"; }
  fs::path right() const { return root / "right"; }

  void press(const std::string& key) {
    Result<KeyChord> chord = parse_key_chord(key);
    ASSERT_TRUE(chord.ok()) << key;
    handle_key_event(app, *chord);
  }
  std::string status() const { return app.input().status_line.value_or(""); }
  modal::Sync* dialog() { return app.screens().modal ? app.screens().modal->as<modal::Sync>() : nullptr; }
  bool idle() { return dialog() == nullptr || !dialog()->dialog.job; }

  // The panels compared, and the compare menu's row `digit` chosen.
  void compare_and_choose(const std::string& digit) {
    load_panel_listing(app, 0, std::nullopt);
    load_panel_listing(app, 1, std::nullopt);
    press("Ctrl+F2");
    ASSERT_TRUE(pump_until([&] { return !status().starts_with("Comparing the folders"); })) << status();
    press("Ctrl+F2");
    press(digit);
  }
  // The sync dialog opened and its plan (or its refusal) arrived.
  void open_planned(const std::string& digit = "5") {
    compare_and_choose(digit);
    ASSERT_NE(dialog(), nullptr) << status();
    ASSERT_TRUE(pump_until([&] { return idle(); }));
  }
  // Enter, and the run's end applied.
  void carry_out() {
    press("Enter");
    ASSERT_TRUE(pump_until([&] { return dialog() == nullptr; }));
    // The folders are compared again after the run.
    ASSERT_TRUE(pump_until([&] { return status().find("Comparing the folders") == std::string::npos; })) << status();
  }
  std::string details() {
    auto* m = app.screens().modal ? app.screens().modal->as<modal::Message>() : nullptr;
    return m ? m->title + "\n" + m->text : "";
  }
  // The dialog's drawn rows, trimmed.
  std::vector<std::string> drawn(std::uint16_t width = 100) {
    term::Buffer buffer(term::Rect{0, 0, width, 24});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::vector<std::string> rows;
    for (std::uint16_t y = 0; y < 24; ++y) {
      std::string row;
      for (std::uint16_t x = 0; x < width; ++x) row += buffer.at(x, y).symbol;
      while (!row.empty() && (row.back() == ' ' || row.ends_with("║"))) row.erase(row.size() - (row.back() == ' ' ? 1 : 3));
      rows.push_back(row);
    }
    return rows;
  }
  bool drawn_has(const std::string& text) {
    for (const std::string& row : drawn())
      if (row.find(text) != std::string::npos) return true;
    return false;
  }

  // Three new files (one in a new folder), one changed, one only on the
  // target side; the target's first state kept aside.
  void fixture() {
    put(left() / "a", "alpha");
    put(left() / "b", "beta");
    put(left() / "c", "gamma");
    put(left() / "d", "new d", 2'000'000);
    put(right() / "d", "old d");
    put(right() / "e", "only here");
    fs::create_directories(root / "orig");
    fs::copy(right(), root / "orig" / "right", fs::copy_options::recursive);
  }

  testing::ScopedEnv env;
};

TEST_F(SyncKeysTest, MakeRightLikeLeftWithTheBoxTickedThenTakeItBack) {
  fixture();
  open_planned();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->dialog.title, "Make right like left");
  // The box is off: the extra file is kept and said so.
  EXPECT_TRUE(drawn_has("4 steps: 3 to copy, 1 to replace, 0 to the bin")) << ::testing::PrintToString(drawn());
  EXPECT_TRUE(drawn_has("1 only in right: kept"));
  EXPECT_TRUE(drawn_has("[ ] Also delete what is only in " + right().string() + " (to the bin)"));

  press("Space");
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  const std::vector<std::string> rows = drawn();
  EXPECT_TRUE(drawn_has("[x] Also delete"));
  EXPECT_TRUE(drawn_has("5 steps: 3 to copy, 1 to replace, 1 to the bin"));
  EXPECT_TRUE(drawn_has("copy         b"));
  EXPECT_TRUE(drawn_has("replace      d"));
  EXPECT_TRUE(drawn_has("to the bin   e"));
  EXPECT_TRUE(drawn_has("Enter Make them alike (5)")) << ::testing::PrintToString(rows);

  carry_out();
  EXPECT_EQ(details(), "");
  EXPECT_TRUE(status().starts_with("Copied 3, replaced 1, to the bin 1 · Ctrl+Z undoes it")) << status();
  EXPECT_EQ(synced_tree(left()), synced_tree(right()));
  // One kept folder went to the bin whole, holding the replaced and the
  // deleted file.
  std::vector<std::string> binned;
  for (const auto& e : fs::directory_iterator(root / "data" / "Trash" / "files")) binned.push_back(e.path().filename());
  ASSERT_EQ(binned.size(), 1u);
  EXPECT_TRUE(std::regex_match(binned[0], std::regex("\\.quendral-sync-\\d{8}-\\d{6}-" + std::to_string(::getpid()) + "-\\d+")))
      << binned[0];
  EXPECT_EQ(synced_tree(root / "data" / "Trash" / "files" / binned[0]).size(), 2u);
  // Nothing of the run stays in the target folder.
  for (const auto& e : fs::directory_iterator(right())) EXPECT_FALSE(e.path().filename().string().starts_with(".quendral"));

  press("Ctrl+Z");
  ASSERT_TRUE(pump_until([&] { return app.jobs().find<FileOperationJob>() == nullptr; }));
  EXPECT_EQ(details(), "");
  EXPECT_EQ(synced_tree(right()), synced_tree(root / "orig" / "right"));
  EXPECT_TRUE(fs::is_empty(root / "data" / "Trash" / "files"));
  // The folders are compared again, as after the run: their differences
  // are back.
  ASSERT_TRUE(pump_until([&] { return testing_compare::compare_reported(app); })) << status();
  EXPECT_TRUE(status().starts_with("Undone: ")) << status();
  EXPECT_NE(status().find("1 newer on the left"), std::string::npos) << status();
  EXPECT_EQ(folder_compare_mark(*panels_folder_compare(app), 0, left() / "d"), FolderEntryState::NewerLeft);
  EXPECT_EQ(folder_compare_mark(*panels_folder_compare(app), 1, right() / "e"), FolderEntryState::OnlyRight);
}

// At 80 columns the plan's summary does not fit on one line: it goes on to
// a second between its parts, where its end was cut off.
TEST_F(SyncKeysTest, ThePlanSummaryWrapsAtEightyColumns) {
  fixture();
  put(right() / "f", "only here too");
  open_planned();
  const std::vector<std::string> rows = drawn(80);
  const auto row_of = [&](const std::string& text) {
    return std::find_if(rows.begin(), rows.end(), [&](const std::string& row) { return row.find(text) != std::string::npos; });
  };
  const auto planned = row_of("4 steps: 3 to copy, 1 to replace, 0 to the bin (19 B to copy)");
  ASSERT_NE(planned, rows.end()) << ::testing::PrintToString(rows);
  EXPECT_EQ(row_of("2 only in right: kept") - planned, 1) << ::testing::PrintToString(rows);
  EXPECT_NE(row_of("replace      d"), rows.end());
  EXPECT_NE(row_of("Enter Make them alike (4)"), rows.end());
}

TEST_F(SyncKeysTest, NestedOrTheSameFolderIsRefusedBeforeTheDialog) {
  const std::string nested = "One folder is inside the other: they cannot be made alike.";
  // The right panel inside the left one.
  put(left() / "inner" / "x", "x");
  app.panels()[1].path = left() / "inner";
  compare_and_choose("5");
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(status(), nested);
  compare_and_choose("6");
  EXPECT_EQ(status(), nested);

  // The same folder through a link.
  fs::create_symlink(left(), root / "link");
  app.panels()[1].path = root / "link";
  press("Ctrl+F2");
  press("4");
  compare_and_choose("5");
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(status(), nested);
}

TEST_F(SyncKeysTest, WhatChangedAfterThePlanIsLeftAsItIs) {
  fixture();
  open_planned();
  ASSERT_NE(dialog(), nullptr);
  // After the plan: the file to be replaced is written again, and a name
  // the plan copies to shows up on the target side.
  put(right() / "d", "edited");
  put(right() / "c", "made meanwhile");
  carry_out();
  const std::string shown = details();
  EXPECT_NE(shown.find("Some entries were left as they are"), std::string::npos) << shown;
  EXPECT_NE(shown.find((right() / "d").string() + ": Not the same file any more: left as it is."), std::string::npos)
      << shown;
  EXPECT_NE(shown.find((right() / "c").string() + ": Something is there now: left as it is."), std::string::npos)
      << shown;
  EXPECT_EQ(testing::read_file(right() / "d"), "edited");
  EXPECT_EQ(testing::read_file(right() / "c"), "made meanwhile");
  EXPECT_EQ(testing::read_file(right() / "a"), "alpha");
  EXPECT_EQ(testing::read_file(right() / "b"), "beta");
  // Nothing was moved aside, so no kept folder is left anywhere.
  EXPECT_FALSE(fs::exists(root / "data" / "Trash" / "files") && !fs::is_empty(root / "data" / "Trash" / "files"));
  for (const auto& e : fs::directory_iterator(right())) EXPECT_FALSE(e.path().filename().string().starts_with(".quendral"));
}

// A newer file the plan replaces with an older one is said at the head of
// the summary, wherever its step lies in the list.
TEST_F(SyncKeysTest, OlderFilesOverNewerOnesAreCountedInTheSummary) {
  for (int i = 0; i < 60; ++i) put(left() / ("f" + std::to_string(100 + i)), "x");
  put(left() / "zz.txt", "old", 1'000'000);
  put(right() / "zz.txt", "newer", 2'000'000);
  open_planned();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(drawn_has("1 older over newer · 61 steps: 60 to copy, 1 to replace, 0 to the bin (63 B to copy)"))
      << ::testing::PrintToString(drawn());
  // The step itself lies below the rows shown.
  EXPECT_FALSE(drawn_has("(older over newer)"));
  press("Escape");

  put(left() / "zy.txt", "old", 1'000'000);
  put(right() / "zy.txt", "newer", 2'000'000);
  open_planned();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(drawn_has("2 older over newer · 62 steps: 60 to copy, 2 to replace, 0 to the bin (66 B to copy)"))
      << ::testing::PrintToString(drawn());
}

// The folders a sync wrote into are measured again, and so after its undo.
TEST_F(SyncKeysTest, TheFoldersASyncChangedShowTheirNewSizes) {
  put(left() / "sub" / "x", "a");
  put(left() / "sub" / "y", "bcd");
  put(right() / "sub" / "x", "a");
  load_panel_listing(app, 1, std::nullopt);
  const std::string sub = (right() / "sub").string();
  auto size_of_sub = [&]() -> std::optional<std::uint64_t> {
    const auto& sizes = app.panels()[1].folder_sizes;
    auto it = sizes.find(sub);
    if (it == sizes.end()) return std::nullopt;
    return it->second;
  };
  ASSERT_TRUE(pump_until([&] { return size_of_sub() == 1u; }));
  open_planned();
  carry_out();
  EXPECT_TRUE(pump_until([&] { return size_of_sub() == 4u; })) << size_of_sub().value_or(0);
  press("Ctrl+Z");
  ASSERT_TRUE(pump_until([&] { return app.jobs().find<FileOperationJob>() == nullptr; }));
  EXPECT_TRUE(pump_until([&] { return size_of_sub() == 1u; })) << size_of_sub().value_or(0);
}

TEST_F(SyncKeysTest, EqualTreesHaveNothingToDoAndEscCloses) {
  put(left() / "same", "x");
  put(right() / "same", "x", 1'000'002);  // two seconds apart count as the same
  open_planned();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->dialog.message.value_or(""), "Nothing to do: the folders are alike.");
  EXPECT_TRUE(drawn_has("Enter plan · Space ticks the box · Esc close"));
  press("Escape");
  EXPECT_EQ(dialog(), nullptr);
}

// Files of one size count as the same up to two whole seconds apart, in
// either direction; from three on, the target's file is replaced, though
// its bytes are the same.
TEST_F(SyncKeysTest, ThreeSecondsApartIsReplacedTwoAreNot) {
  struct Case {
    std::int64_t target_seconds;
    bool replaced;
  };
  for (const Case c : {Case{1'000'002, false}, Case{999'998, false}, Case{1'000'003, true}, Case{999'997, true}}) {
    SCOPED_TRACE(c.target_seconds);
    fs::remove_all(left());
    fs::remove_all(right());
    put(left() / "same", "x");
    put(right() / "same", "x", c.target_seconds);
    open_planned();
    ASSERT_NE(dialog(), nullptr);
    if (c.replaced) {
      EXPECT_TRUE(drawn_has("1 step: 0 to copy, 1 to replace, 0 to the bin")) << ::testing::PrintToString(drawn());
      EXPECT_TRUE(drawn_has("replace      same"));
      carry_out();
      struct stat st {};
      ASSERT_EQ(::stat((right() / "same").c_str(), &st), 0);
      EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000);
    } else {
      EXPECT_EQ(dialog()->dialog.message.value_or(""), "Nothing to do: the folders are alike.");
      press("Escape");
    }
    EXPECT_EQ(dialog(), nullptr);
  }
}

// The user's bin folder at the top of a disk.
std::string own_bin_name() { return ".Trash-" + std::to_string(::getuid()); }

// Folders of the user's named like bins are entries like any others where
// they are no disk's top: at the top of a plain folder and deeper down.
TEST_F(SyncKeysTest, BinNamesAwayFromADisksTopAreCopiedLikeAnyFolder) {
  put(left() / own_bin_name() / "kept", "mine");
  put(left() / "sub" / own_bin_name() / "kept", "mine too");
  put(left() / ".Trash" / "notes", "notes");
  fs::permissions(left() / ".Trash", fs::perms::sticky_bit, fs::perm_options::add);
  put(right() / "sub" / own_bin_name() / "old", "only here");
  open_planned();
  press("Space");
  ASSERT_TRUE(pump_until([&] { return idle(); }));
  for (const std::string& step : {std::string("copy         .Trash/notes"), "copy         " + own_bin_name() + "/kept",
                                   "copy         sub/" + own_bin_name() + "/kept",
                                   "to the bin   sub/" + own_bin_name() + "/old"})
    EXPECT_TRUE(drawn_has(step)) << step << ::testing::PrintToString(drawn());
  carry_out();
  EXPECT_EQ(details(), "");
  EXPECT_EQ(synced_tree(left()), synced_tree(right()));
}

// Whether this process may mount a file system in a mount namespace of
// its own: tried in a child, which takes the mount with it when it ends.
bool can_mount_privately() {
  testing::ScratchDir target;
  const pid_t child = ::fork();
  if (child == 0) {
    const bool mounted = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                         ::mount("quendral-test", target.path().c_str(), "tmpfs", 0, "size=64k") == 0;
    ::_exit(mounted ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Both panels at the top of a disk of their own (the home bin on another),
// so that the run makes the target disk's bin; the source disk holds bins
// of its own or none. The compare and the sync pass the bins over on both
// sides: a run with the delete box ticked, the plan after it and the undo
// touch only the user's files.
class SyncOnDiskTops : public SyncKeysTest {
 public:
  explicit SyncOnDiskTops(bool source_bins) : source_bins_(source_bins) {}
  void TestBody() override {}

  // What the user sees at each step, as text.
  std::string drive() {
    SetUp();
    for (const fs::path& top : {left(), right()})
      if (::mount("quendral-test", top.c_str(), "tmpfs", 0, "size=1m") != 0)
        return std::string("mount: ") + std::strerror(errno);
    std::string said = walk_through();
    ::umount2(left().c_str(), MNT_DETACH);
    ::umount2(right().c_str(), MNT_DETACH);
    return said;
  }

 private:
  // The entries of the right folder, what is inside its bin left out.
  std::string right_tree() {
    std::string out;
    for (const auto& [path, held] : synced_tree(right()))
      if (!path.starts_with(own_bin_name() + "/")) out += path + "=" + held + " ";
    return out;
  }

  std::string walk_through() {
    put(left() / "f.txt", "new content", 2'000'000);
    put(right() / "f.txt", "old");
    put(right() / "extra.txt", "extra");
    if (source_bins_) {
      put(left() / own_bin_name() / "files" / "gone.txt", "binned");
      put(left() / own_bin_name() / "info" / "gone.txt.trashinfo", "[Trash Info]\nPath=/x/gone.txt\n");
      put(left() / ".Trash" / "1000" / "files" / "theirs.txt", "someone else's");
      fs::permissions(left() / ".Trash", fs::perms::sticky_bit | fs::perms::all);
    }
    std::string said;

    open_planned();
    if (dialog() == nullptr) return "no sync dialog: " + status();
    press("Space");
    if (!pump_until([&] { return idle(); })) return "the plan never came";
    for (std::string row : drawn()) {
      if (row.starts_with(" ║ ")) row.erase(0, std::string(" ║ ").size());
      if (row.find("step") != std::string::npos || row.find(".Trash") != std::string::npos) said += "plan: " + row + "\n";
    }
    carry_out();
    said += "run: " + status() + "\n";
    said += "right: " + right_tree() + "\n";
    std::string binned;
    for (const auto& e : fs::directory_iterator(right() / own_bin_name() / "files"))
      binned += e.path().filename().string().starts_with(".quendral-sync-") ? "the kept folder " : e.path().filename().string() + " ";
    said += "right bin: " + binned + "\n";
    const std::optional<FolderEntryState> mark =
        folder_compare_mark(*panels_folder_compare(app), 1, right() / own_bin_name());
    said += std::string("bin marked: ") + (mark ? std::to_string(static_cast<int>(*mark)) : "no") + "\n";

    open_planned();
    if (dialog() == nullptr) return said + "no second sync dialog: " + status();
    press("Space");
    if (!pump_until([&] { return idle(); })) return said + "the second plan never came";
    said += "again: " + dialog()->dialog.message.value_or("") + "\n";
    for (const std::string& row : drawn())
      if (row.find(".Trash") != std::string::npos) said += "again: " + row + "\n";
    press("Escape");

    press("Ctrl+Z");
    if (!pump_until([&] { return app.jobs().find<FileOperationJob>() == nullptr; })) return said + "the undo never ended";
    said += "undo: " + details() + "\n";
    said += "right: " + right_tree() + "\n";
    return said;
  }

  bool source_bins_;
};

std::string sync_on_disk_tops(bool source_bins) {
  if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("private mounts: ") + std::strerror(errno);
  // The program is made after the mounts are private, so that every
  // thread of it sees the disks.
  SyncOnDiskTops test(source_bins);
  return test.drive();
}

TEST(SyncOnADisksTop, TheDisksBinsAreNoEntriesOfTheFoldersMadeAlike) {
  if (!can_mount_privately()) GTEST_SKIP() << "this process may not mount a file system of its own";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string bin = own_bin_name();
  for (const bool source_bins : {false, true}) {
    SCOPED_TRACE(source_bins ? "the source disk has bins" : "the source disk has no bin");
    EXPECT_EXIT(
        {
          const std::string said = sync_on_disk_tops(source_bins);
          std::fprintf(stderr, "%s<end>\n", said.c_str());
          std::fflush(stderr);
          ::_exit(0);
        },
        ::testing::ExitedWithCode(0),
        ::testing::HasSubstr("plan: 2 steps: 0 to copy, 1 to replace, 1 to the bin (11 B to copy)\n"
                             "run: Copied 0, replaced 1, to the bin 1 · Ctrl+Z undoes it · The folders are the same\n"
                             "right: " + bin + "=<dir> f.txt=new content \n"
                             "right bin: the kept folder \n"
                             "bin marked: no\n"
                             "again: Nothing to do: the folders are alike.\n"
                             "undo: \n"
                             "right: " + bin + "=<dir> extra.txt=extra f.txt=old \n<end>"));
  }
}

}  // namespace
}  // namespace quendral

// Copy, move, rename and new folder as a person does them: the keys pressed
// on an App over real folders, whose file operations and undo run at their
// start on the calling thread.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/commands/job_results.h"
#include "app/commands/key_entry.h"
#include "app/dialogs/message.h"
#include "app/dialogs/prompt.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/config/key_map.h"
#include "core/i18n/language.h"
#include "core/i18n/tr.h"
#include "tests/support/file_io.h"
#include "tests/support/owner_rights.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Kind = ChordKey::Kind;

class ClassicFileOps : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en-GB");
    env.set("XDG_CACHE_HOME", (root / "cache").string()).set("XDG_DATA_HOME", (root / "data").string());
    fs::create_directories(work);
    fs::create_directories(work2);
    app.jobs().set_launcher([](std::function<void()> body) { body(); });
    app.panels().listing_wait = std::chrono::seconds(10);
    app.panels()[1].path = work2;
    load_panel_listing(app, 1, std::nullopt);
  }
  static App keyed_app() {
    Result<KeyMap> keys = build_key_map(default_key_table());
    EXPECT_TRUE(keys.ok());
    return App(Looks(default_config(), keys.ok() ? *keys : KeyMap{}));
  }
  // Applies what the listings bring until none has come for a tenth of a
  // second: the relisting after a job or an undo moves the cursor.
  void settle() {
    auto quiet_since = std::chrono::steady_clock::now();
    const auto give_up = quiet_since + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() - quiet_since < std::chrono::milliseconds(100) &&
           std::chrono::steady_clock::now() < give_up) {
      app.jobs().pump(app);
      if (drain_listing_results(app)) quiet_since = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Pumps the file operation's events while it runs (on a thread of its
  // own), until `enough` holds; two minutes at most.
  void pump_until(const std::function<bool()>& enough) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (app.jobs().find<FileOperationJob>() && !enough() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      app.jobs().pump(app);
    }
  }
  // The left panel, active, on `work` with the cursor on `name`.
  void point_at(const std::string& name) {
    settle();
    app.panels().active = 0;
    app.panels()[0].path = work;
    load_panel_listing(app, 0, name);
    const PanelEntry* at = app.panels()[0].current();
    ASSERT_TRUE(at != nullptr && at->name == name)
        << name << " is not listed in " << work << " (at " << (at ? at->name.str() : "nothing") << ")";
  }
  void press(KeyChord key) {
    handle_key_event(app, key);
    app.jobs().pump(app);
  }
  void press(Kind key) { press(KeyChord{ChordKey::named(key)}); }
  // The key opens its prompt; the field is cleared and `text` typed, then Enter.
  void answer(KeyChord key, const std::string& text) {
    press(key);
    modal::Prompt* prompt = app.screens().modal ? app.screens().modal->as<modal::Prompt>() : nullptr;
    ASSERT_NE(prompt, nullptr) << app.input().status_line.value_or("");
    prompt->field = text;
    press(Kind::Enter);
  }
  void undo() {
    app.screens().modal.reset();
    press(KeyChord{ChordKey::ch(U'z'), true});
  }
  std::string status() const { return app.input().status_line.value_or(""); }
  // The details dialog's text, or the status line when there is none.
  std::string details() const {
    if (app.screens().modal && app.screens().modal->as<modal::Message>())
      return app.screens().modal->as<modal::Message>()->text;
    return "no details dialog; the status line says: " + status();
  }
  static void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    testing::write_file(file, text);
  }

  testing::ScratchDir scratch;
  fs::path root = scratch.path();
  fs::path work = root / "work";
  fs::path work2 = root / "work2";
  testing::ScopedEnv env;
  App app = keyed_app();
};

// A rename or move onto another hard link of the same file would succeed
// and change nothing: the other name is taken like any other.
TEST_F(ClassicFileOps, ARenameOrMoveOntoAnotherLinkOfTheFileSaysTheNameIsTaken) {
  struct Case {
    const char* what;
    KeyChord key;
    fs::path link;
    std::string typed;
  };
  const Case cases[] = {
      {"rename", KeyChord{ChordKey::f(6), false, false, true}, work / "hardlink.txt", "hardlink.txt"},
      {"move", KeyChord{ChordKey::f(6)}, work2 / "plain.txt", work2.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(work / "plain.txt", "plain\n");
    ASSERT_EQ(::link((work / "plain.txt").c_str(), c.link.c_str()), 0);
    point_at("plain.txt");
    answer(c.key, c.typed);
    EXPECT_NE(details().find(tr("err.exists", {{"path", c.link.string()}})), std::string::npos) << details();
    EXPECT_EQ(testing::read_file(work / "plain.txt"), "plain\n");
    EXPECT_EQ(testing::read_file(c.link), "plain\n");
    undo();
    EXPECT_EQ(status(), tr("undo.nothing"));
    fs::remove(c.link);
  }
}

// A target typed as a person types it, relative to the panel's folder: a
// move onto the item's own place or onto another link of it is refused
// with its reason, and a copy onto the file itself names the path tidily.
TEST_F(ClassicFileOps, AnItemAimedAtItselfByARelativeNameSaysWhy) {
  put(work / "a.txt", "alpha\n");
  ASSERT_EQ(::link((work / "a.txt").c_str(), (work / "hardlink_a").c_str()), 0);
  struct Case {
    const char* what;
    int f;
    std::string typed;
    std::string reason;
  };
  const Case cases[] = {
      {"move into its own folder", 6, ".", tr("err.move_onto_itself", {{"path", (work / "a.txt").string()}})},
      {"move into its own folder, a slash after", 6, "./", tr("err.move_onto_itself", {{"path", (work / "a.txt").string()}})},
      {"move onto another link", 6, "hardlink_a", tr("err.exists", {{"path", (work / "hardlink_a").string()}})},
      {"copy into its own folder", 5, ".", tr("err.exists", {{"path", (work / "a.txt").string()}})},
      {"copy through a dotted folder", 5, "./.", tr("err.exists", {{"path", (work / "a.txt").string()}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.screens().modal.reset();
    point_at("a.txt");
    answer(KeyChord{ChordKey::f(c.f)}, c.typed);
    const std::string text = details();
    EXPECT_EQ(text.substr(0, text.find('\n')), c.reason) << text;
    EXPECT_EQ(testing::read_file(work / "a.txt"), "alpha\n");
    EXPECT_EQ(testing::read_file(work / "hardlink_a"), "alpha\n");
  }
  undo();
  EXPECT_EQ(status(), tr("undo.nothing"));
}

// After a rename or a move to a name in the same folder, the cursor stands
// on the new name; when the name was taken, nothing moved and the cursor
// stays on the item, so that the next key acts on it and not on the other.
TEST_F(ClassicFileOps, ARenameThatFailedLeavesTheCursorOnItsItem) {
  struct Case {
    const char* what;
    KeyChord key;
    std::string typed;
    const char* cursor;
  };
  const Case cases[] = {
      {"rename onto a taken name", KeyChord{ChordKey::f(6), false, false, true}, "f2.txt", "f1.txt"},
      {"move onto a taken name", KeyChord{ChordKey::f(6)}, (work / "f2.txt").string(), "f1.txt"},
      {"rename to a free name", KeyChord{ChordKey::f(6), false, false, true}, "g.txt", "g.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(work / "g.txt");
    put(work / "f1.txt", "one\n");
    put(work / "f2.txt", "two\n");
    point_at("f1.txt");
    answer(c.key, c.typed);
    app.screens().modal.reset();
    settle();
    const PanelEntry* at = app.panels()[0].current();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->name, c.cursor) << details();
    EXPECT_EQ(testing::read_file(work / "f2.txt"), "two\n");
  }
}

// Several items copied or moved to a name nothing holds go into a new
// folder of that name, and an undo takes them and the folder back.
TEST_F(ClassicFileOps, SeveralItemsToANewNameGoIntoANewFolderOfThatName) {
  for (const bool move : {true, false}) {
    SCOPED_TRACE(move ? "move" : "copy");
    put(work / "m1.txt", "one\n");
    put(work / "m2.txt", "two\n");
    point_at("m1.txt");
    press(Kind::Insert);
    press(Kind::Insert);
    const fs::path target = work2 / "newname2";
    answer(KeyChord{ChordKey::f(move ? 6 : 5)}, target.string());
    ASSERT_EQ(status().rfind(tr(move ? "status.moved" : "status.copied", {{"what", "2 items"}}), 0), 0u) << details();
    EXPECT_EQ(testing::read_file(target / "m1.txt"), "one\n");
    EXPECT_EQ(testing::read_file(target / "m2.txt"), "two\n");
    EXPECT_EQ(fs::exists(work / "m1.txt"), !move);
    undo();
    EXPECT_FALSE(fs::exists(target)) << status();
    EXPECT_EQ(testing::read_file(work / "m1.txt"), "one\n");
    EXPECT_EQ(testing::read_file(work / "m2.txt"), "two\n");
  }
  // Into an archive, a folder entry of that name takes them.
  put(root / "src" / "inner" / "i.txt", "i\n");
  const fs::path archive = work2 / "x.zip";
  const std::string command =
      "cd " + testing::single_quoted(root / "src") + " && zip -q -r " + testing::single_quoted(archive) + " inner";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  point_at("m1.txt");
  press(Kind::Insert);
  press(Kind::Insert);
  answer(KeyChord{ChordKey::f(5)}, (archive / "newdir").string());
  ASSERT_EQ(status().rfind(tr("status.copied", {{"what", "2 items"}}), 0), 0u) << details();
  app.panels()[1].path = archive / "newdir";
  load_panel_listing(app, 1, std::nullopt);
  std::vector<std::string> names;
  for (const PanelEntry& e : app.panels()[1].entries) names.push_back(e.name.str());
  EXPECT_EQ(names, (std::vector<std::string>{"..", "m1.txt", "m2.txt"}));
  app.panels()[1].path = work2;
  load_panel_listing(app, 1, std::nullopt);

  // A name whose folder is missing makes nothing: each item says so.
  point_at("m1.txt");
  press(Kind::Insert);
  press(Kind::Insert);
  answer(KeyChord{ChordKey::f(5)}, (work2 / "missing" / "newname").string());
  EXPECT_NE(details().find(tr("err.no_target_folder", {{"folder", (work2 / "missing").string()}})), std::string::npos)
      << details();
  EXPECT_FALSE(fs::exists(work2 / "missing"));
}

// The details of a failure lead with the error said of the path it names,
// whole, also when a name holds ": " or a line feed; a line feed shows as
// its picture, so that each failure stays one line.
TEST_F(ClassicFileOps, AFailureLeadsWithItsErrorWholeWhateverTheNameHolds) {
  for (const std::string name : {"a: b.txt", "new\nline.txt"}) {
    SCOPED_TRACE(name);
    put(work / name, "mine\n");
    put(work2 / name, "theirs\n");
    std::string shown = name;
    if (const auto feed = shown.find('\n'); feed != std::string::npos) shown.replace(feed, 1, "\u240A");
    point_at(name);
    answer(KeyChord{ChordKey::f(5)}, work2.string());
    const std::string text = details();
    const std::string full = (work / shown).string() + ": " + tr("err.exists", {{"path", (work2 / shown).string()}});
    EXPECT_EQ(text, tr("err.exists", {{"path", (work2 / shown).string()}}) + "\n\n" + tr("dialog.details") + ":\n" + full);
    EXPECT_EQ(testing::read_file(work2 / name), "theirs\n");
    app.screens().modal.reset();
  }
}

// F7 says a folder that stood already exists rather than that it was
// created; a path with new levels below one that stands is created.
TEST_F(ClassicFileOps, ANewFolderThatStoodAlreadyIsSaidToExist) {
  env.set("HOME", (root / "home").string());
  fs::create_directories(root / "home");
  fs::create_directories(work / "dir1");
  point_at("dir1");
  for (const auto& [typed, shown] : std::vector<std::pair<std::string, fs::path>>{
           {"dir1", work / "dir1"}, {"~", root / "home"}}) {
    SCOPED_TRACE(typed);
    app.screens().modal.reset();
    answer(KeyChord{ChordKey::f(7)}, typed);
    EXPECT_NE(details().find(tr("err.exists", {{"path", shown.string()}})), std::string::npos) << details();
    EXPECT_EQ(details().find(tr("status.created", {{"what", shown.string()}})), std::string::npos) << details();
  }
  app.screens().modal.reset();
  answer(KeyChord{ChordKey::f(7)}, "dir1/new/deeper");
  EXPECT_EQ(status().rfind(tr("status.created", {{"what", (work / "dir1" / "new" / "deeper").string()}}), 0), 0u)
      << details();
  EXPECT_TRUE(fs::is_directory(work / "dir1" / "new" / "deeper"));

  // A path through a file says that the file is not a folder.
  put(work / "f1.txt", "one\n");
  for (const char* typed : {"f1.txt/x", "f1.txt/x/y"}) {
    SCOPED_TRACE(typed);
    app.screens().modal.reset();
    answer(KeyChord{ChordKey::f(7)}, typed);
    const std::string text = details();
    EXPECT_EQ(text.substr(0, text.find('\n')), (work / "f1.txt").string() + ": " + tr("oserr.not_folder")) << text;
    EXPECT_EQ(testing::read_file(work / "f1.txt"), "one\n");
  }

  // Inside an archive that holds the folder already.
  put(root / "src" / "folder" / "f.txt", "f\n");
  const fs::path archive = work / "has.zip";
  const std::string command =
      "cd " + testing::single_quoted(root / "src") + " && zip -q -r " + testing::single_quoted(archive) + " folder";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  app.screens().modal.reset();
  app.panels()[0].path = archive;
  load_panel_listing(app, 0, std::nullopt);
  answer(KeyChord{ChordKey::f(7)}, (archive / "folder").string());
  EXPECT_NE(details().find(tr("fileops.exists", {{"path", "folder"}})), std::string::npos) << details();
}

// A folder copied into one that stands merges into it; when it stops at a
// file that is there already, the message says that what came before was
// copied, since that part stays (an undo never takes a merge back).
TEST_F(ClassicFileOps, AMergeThatStopsAtATakenNameSaysWhatItCopied) {
  put(work / "dir1" / "a.txt", "a\n");
  put(work / "dir1" / "sub" / "b.txt", "b\n");
  put(work2 / "dir1" / "sub" / "b.txt", "theirs\n");
  point_at("dir1");
  answer(KeyChord{ChordKey::f(5)}, work2.string());
  const std::string conflict = tr("err.exists", {{"path", (work2 / "dir1" / "sub" / "b.txt").string()}});
  EXPECT_NE(details().find(tr("err.copy_partly", {{"error", conflict}, {"to", (work2 / "dir1").string()}})),
            std::string::npos)
      << details();
  EXPECT_EQ(testing::read_file(work2 / "dir1" / "a.txt"), "a\n");
  EXPECT_EQ(testing::read_file(work2 / "dir1" / "sub" / "b.txt"), "theirs\n");

  // Stopped at the first entry, it copied nothing and says only that.
  fs::remove(work2 / "dir1" / "a.txt");
  fs::rename(work / "dir1" / "a.txt", work / "dir1" / "z.txt");
  app.screens().modal.reset();
  answer(KeyChord{ChordKey::f(5)}, work2.string());
  EXPECT_NE(details().find(conflict), std::string::npos) << details();
  EXPECT_EQ(details().find(", so the copy stopped there"), std::string::npos) << details();
  EXPECT_FALSE(fs::exists(work2 / "dir1" / "z.txt"));
}

// A folder's copy says as it goes how many of its files are copied; a stop
// says that the part it copied stays under the folder's name.
TEST_F(ClassicFileOps, AFolderCopySaysHowFarItIsAndAStopSaysWhatStays) {
  for (int i = 0; i < 20000; ++i) put(work / "big" / ("f" + std::to_string(i)), "");
  app.jobs().set_launcher({});  // the copy runs on a thread of its own, as in the program

  point_at("big");
  answer(KeyChord{ChordKey::f(5)}, work2.string());
  const std::string lead = "Working on \"big\"\u2026 (";
  const std::string tail = " copied) \u00B7 Esc stops";
  auto counted = [&] { return status().starts_with(lead) && status().ends_with(tail); };
  pump_until(counted);
  ASSERT_TRUE(counted()) << status();
  const std::string count = status().substr(lead.size(), status().size() - lead.size() - tail.size());
  EXPECT_TRUE(count == "1 file" || count.ends_with(" files")) << count;

  // Stopped half-way, the folder stands under its name with what it holds.
  press(Kind::Esc);
  pump_until([] { return false; });
  ASSERT_EQ(app.jobs().find<FileOperationJob>(), nullptr);
  EXPECT_EQ(status(), "Stopped: 0 of 1 copied; the part of \"big\" copied so far stays \u00B7 Ctrl+Z undoes it");
  ASSERT_TRUE(fs::is_directory(work2 / "big"));
  const auto copied = std::distance(fs::directory_iterator(work2 / "big"), fs::directory_iterator());
  EXPECT_GT(copied, 0);
  EXPECT_LT(copied, 20000);
}

// A stop in a run that also had a failure says both, and counts only what
// was done: the folder it cut short and the file after it are neither
// copied nor failed. F10, which stops the copy to quit, leaves the same
// words for the terminal. (The first item is a folder whose name a file
// holds at the target, so that the panel lists it before the big folder.)
TEST_F(ClassicFileOps, AStopAfterAFailureCountsOnlyWhatWasCopied) {
  put(work / "a_exists" / "inside.txt", "z\n");
  for (int i = 0; i < 20000; ++i) put(work / "b_big" / ("f" + std::to_string(i)), "");
  put(work / "c_later.txt", "c\n");
  put(work2 / "a_exists", "y\n");
  app.jobs().set_launcher({});  // the copy runs on a thread of its own, as in the program
  const std::string said = "Stopped: 0 of 3 copied; 1 could not be copied; the part of \"b_big\" copied so far stays";
  const std::string exists = tr("err.exists", {{"path", (work2 / "a_exists").string()}});

  struct Case {
    const char* what;
    KeyChord stop;
  };
  const Case cases[] = {{"Esc", KeyChord{ChordKey::named(Kind::Esc)}}, {"F10", KeyChord{ChordKey::f(10)}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work2 / "b_big");
    app.screens().modal.reset();
    point_at("a_exists");
    press(Kind::Insert);
    press(Kind::Insert);
    press(Kind::Insert);
    answer(KeyChord{ChordKey::f(5)}, work2.string());
    const std::string at_folder = "Working on \"b_big\"\u2026 (2/3, ";
    pump_until([&] { return status().starts_with(at_folder); });
    ASSERT_TRUE(status().starts_with(at_folder)) << details();
    press(c.stop);
    pump_until([] { return false; });
    ASSERT_EQ(app.jobs().find<FileOperationJob>(), nullptr);
    ASSERT_TRUE(app.screens().modal && app.screens().modal->as<modal::Message>()) << status();
    EXPECT_EQ(app.screens().modal->as<modal::Message>()->title, said);
    EXPECT_NE(details().find(exists), std::string::npos) << details();
    EXPECT_EQ(testing::read_file(work2 / "a_exists"), "y\n");
    EXPECT_FALSE(fs::exists(work2 / "c_later.txt"));
    // The part the stop left can still be taken back.
    ASSERT_FALSE(app.session().undo_list.empty());
    EXPECT_EQ(app.session().undo_list.back().items.size(), 1u);
  }
  const std::vector<std::string>& for_the_terminal = app.session().said_while_quitting;
  ASSERT_FALSE(for_the_terminal.empty());
  EXPECT_EQ(for_the_terminal.front(), said);
}

// A move refused because the folder it leaves cannot be written names that
// side, the source, not the target folder, which can.
TEST_F(ClassicFileOps, AMoveOutOfAReadOnlyFolderNamesTheSource) {
  put(work / "shut" / "inside.txt", "kept\n");
  fs::create_directories(work2);
  fs::permissions(work / "shut", fs::perms::owner_read | fs::perms::owner_exec);
  struct Reopen {
    fs::path folder;
    ~Reopen() { fs::permissions(folder, fs::perms::owner_all); }
  } reopen{work / "shut"};
  testing::OwnerRights owner;
  if (!owner) GTEST_SKIP() << "this thread cannot give up root's rights over modes";
  settle();
  app.panels().active = 0;
  app.panels()[0].path = work / "shut";
  load_panel_listing(app, 0, "inside.txt");
  answer(KeyChord{ChordKey::f(6)}, work2.string());
  EXPECT_NE(details().find((work / "shut" / "inside.txt").string() + ": No permission"), std::string::npos)
      << details();
  EXPECT_EQ(details().find(work2.string()), std::string::npos) << details();
  EXPECT_EQ(testing::read_file(work / "shut" / "inside.txt"), "kept\n");
}

// A folder's move to another disk stopped half-way leaves part of it there
// and the rest where it was: the stop says so, not only that none of one
// item was moved, and the undo brings the part back.
TEST_F(ClassicFileOps, AMoveToAnotherDiskStoppedHalfWaySaysPartOfTheFolderIsThere) {
  struct stat shm {}, here{};
  if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm to move to";
  ASSERT_EQ(::stat(root.c_str(), &here), 0);
  if (shm.st_dev == here.st_dev) GTEST_SKIP() << "/dev/shm lies on the scratch folder's file system";
  testing::ScratchDir there("/dev/shm");
  for (int i = 0; i < 20000; ++i) put(work / "big" / ("f" + std::to_string(i)), "");
  app.jobs().set_launcher({});  // the move runs on a thread of its own, as in the program
  auto count = [](const fs::path& folder) {
    return fs::exists(folder) ? std::distance(fs::directory_iterator(folder), fs::directory_iterator()) : 0;
  };

  point_at("big");
  answer(KeyChord{ChordKey::f(6)}, there.path().string());
  pump_until([&] { return count(there.path() / "big") > 100; });
  press(Kind::Esc);
  pump_until([] { return false; });
  ASSERT_EQ(app.jobs().find<FileOperationJob>(), nullptr);
  const auto moved = count(there.path() / "big");
  ASSERT_GT(moved, 0);
  ASSERT_LT(moved, 20000) << "the move ended before the stop";
  EXPECT_EQ(moved + count(work / "big"), 20000);
  EXPECT_EQ(status(),
            "Stopped: 0 of 1 moved; the part of \"big\" moved so far stays in its new place, the rest where it was "
            "\u00B7 Ctrl+Z undoes it");

  undo();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (count(there.path() / "big") > 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app.jobs().pump(app);
  }
  EXPECT_EQ(count(work / "big"), 20000);
  EXPECT_EQ(count(there.path() / "big"), 0);
}

// A folder moved to another file system keeps the hard links among its
// files: two names of one file inside it stay two names of one file there.
// A file with a further name outside the folder is copied on its own.
TEST_F(ClassicFileOps, AFolderMovedToAnotherFileSystemKeepsItsHardLinks) {
  struct stat shm {}, here{};
  if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm to move to";
  ASSERT_EQ(::stat(root.c_str(), &here), 0);
  if (shm.st_dev == here.st_dev) GTEST_SKIP() << "/dev/shm lies on the scratch folder's file system";
  testing::ScratchDir there("/dev/shm");
  put(work / "tree" / "one", "one\n");
  put(work / "tree" / "two", "two\n");
  fs::create_directories(work / "tree" / "sub");
  ASSERT_EQ(::link((work / "tree" / "one").c_str(), (work / "tree" / "sub" / "one_hard").c_str()), 0);
  ASSERT_EQ(::link((work / "tree" / "two").c_str(), (work / "outside").c_str()), 0);
  point_at("tree");
  answer(KeyChord{ChordKey::f(6)}, there.path().string());
  ASSERT_EQ(status().rfind(tr("status.moved", {{"what", "\"tree\""}}), 0), 0u) << details();
  EXPECT_FALSE(fs::exists(work / "tree"));
  const fs::path moved = there.path() / "tree";
  struct stat one {}, hard{}, two{};
  ASSERT_EQ(::lstat((moved / "one").c_str(), &one), 0);
  ASSERT_EQ(::lstat((moved / "sub" / "one_hard").c_str(), &hard), 0);
  ASSERT_EQ(::lstat((moved / "two").c_str(), &two), 0);
  EXPECT_EQ(one.st_ino, hard.st_ino);
  EXPECT_EQ(one.st_nlink, 2u);
  EXPECT_EQ(testing::read_file(moved / "sub" / "one_hard"), "one\n");
  EXPECT_EQ(two.st_nlink, 1u);
  EXPECT_EQ(testing::read_file(work / "outside"), "two\n");
}

}  // namespace
}  // namespace quendral

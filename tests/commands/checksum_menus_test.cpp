#include "app/commands/checksum_menus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/commands/checksum_job_results.h"
#include "app/commands/checksum_start.h"
#include "app/commands/dispatch.h"
#include "app/commands/panel_moves.h"
#include "app/commands/dialog_keys.h"
#include "app/commands/key_entry.h"
#include "app/dialogs/menu.h"
#include "app/dialogs/message.h"
#include "app/dialogs/prompt.h"
#include "app/term/screen.h"
#include "app/ui/frame.h"
#include "core/config/key_map.h"
#include "commands_fixture.h"
#include "tests/support/file_io.h"
#include "tests/support/owner_rights.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The starters with the real job bodies, run at their start on the test's
// thread; the pump then applies what they sent.
class SumsCommandsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    run_jobs_inline();
  }
  fs::path left() const { return root / "left"; }
  void list_left(const std::string& cursor_on = "") {
    app.panels().active = 0;
    load_panel_listing(app, 0, cursor_on.empty() ? std::nullopt : std::optional<std::string>(cursor_on));
    app.input().status_line.reset();
  }
  const modal::Menu* menu() const { return app.screens().modal ? app.screens().modal->as<modal::Menu>() : nullptr; }
  const modal::Message* message() const {
    return app.screens().modal ? app.screens().modal->as<modal::Message>() : nullptr;
  }
  // Chooses the menu entry with `key` by its hot key: the menu leaves first.
  void choose(const std::string& key) {
    ASSERT_NE(menu(), nullptr);
    bool found = false;
    for (const auto& e : menu()->entries) found = found || e.key == key;
    ASSERT_TRUE(found) << key;
    ASSERT_EQ(key.size(), 1u);
    route_dialog_key(app, KeyChord{ChordKey::ch(static_cast<unsigned char>(key[0]))});
  }
  // Applies what the job sent, then the listing its end asked for, which
  // comes on a thread of its own.
  void finish() {
    app.jobs().pump(app);
    EXPECT_EQ(app.jobs().find<ChecksumJob>(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!app.panels().relistings.empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
      app.jobs().pump(app);
    }
    EXPECT_TRUE(app.panels().relistings.empty());
  }
  std::vector<std::string> names_in_left() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(left())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SumsCommandsTest, TheStartersRefuseWhatIsNotAFileOnADisk) {
  touch(root / "left" / "pack.zip");
  struct Case {
    fs::path folder;
    std::vector<PanelEntry> entries;
    void (*command)(App&);
    const char* status;
  };
  const char* not_here = "Checksums are made of files on a disk, not inside an archive, a history or a snapshot";
  const fs::path zip = left() / "pack.zip" / "inner";
  const fs::path history = left() / "@history" / "abc";
  const fs::path snapshot = left() / ".zfs" / "snapshot" / "daily";
  const Case cases[] = {
      {zip, {file(zip, "a.txt")}, make_checksums_command, not_here},
      {history, {file(history, "a.txt")}, make_checksums_command, not_here},
      {snapshot, {file(snapshot, "a.txt")}, make_checksums_command, not_here},
      {left(), {}, make_checksums_command, "Nothing to make checksums of: mark files or folders"},
      {left(), {up(left())}, make_checksums_command, "Nothing to make checksums of: mark files or folders"},
      {left(), {dir(left(), "photos")}, split_file_command, "Put the cursor on a file to split"},
      {left(), {up(left())}, split_file_command, "Put the cursor on a file to split"},
      {left(), {}, split_file_command, "Put the cursor on a file to split"},
      {zip, {file(zip, "a.txt")}, split_file_command, not_here},
  };
  for (const Case& c : cases) {
    app.panels()[0].path = c.folder;
    app.panels()[0].entries = c.entries;
    app.panels()[0].cursor = 0;
    app.input().status_line.reset();
    c.command(app);
    EXPECT_EQ(app.input().status_line, c.status) << c.folder;
    EXPECT_FALSE(app.screens().modal) << c.folder;
  }
}

TEST_F(SumsCommandsTest, TheAlgorithmMenuNamesTheListEachWouldWrite) {
  Panel& panel = app.panels()[0];
  panel.entries = {up(left()), file(left(), "SHA256SUMS"), file(left(), "SHA256SUMS-2"), dir(left(), "photos"),
                   file(left(), "a.txt")};
  panel.marks = {(left() / "a.txt").string(), (left() / "photos").string()};
  make_checksums_command(app);
  ASSERT_NE(menu(), nullptr);
  EXPECT_EQ(menu()->title, "Make checksums");
  EXPECT_EQ(menu()->feature, "checksums");
  EXPECT_TRUE(menu()->hot_keys);
  ASSERT_EQ(menu()->entries.size(), 3u);
  const char* labels[] = {"SHA-256, written to SHA256SUMS-3", "SHA-512, written to SHA512SUMS",
                          "BLAKE3, written to B3SUMS"};
  for (std::size_t i = 0; i < 3; ++i) {
    const modal::MenuEntry& e = menu()->entries[i];
    EXPECT_EQ(e.key, std::to_string(i + 1));
    EXPECT_EQ(e.label, labels[i]);
    const auto* chosen = e.on_choose.target<ChecksumAlgorithmChoice>();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(static_cast<std::size_t>(chosen->algorithm), i);
    // The marked entries in listing order.
    EXPECT_EQ(chosen->selection, (std::vector<fs::path>{left() / "photos", left() / "a.txt"}));
  }
}

// Marked files, a list, a file changed, the list checked: the changed file
// is reported and marked.
TEST_F(SumsCommandsTest, AListIsMadeOfTheMarkedFilesAndCheckedAgain) {
  touch(left() / "a.txt", "alpha\n");
  touch(left() / "b.txt", "beta\n");
  touch(left() / "docs" / "c.txt", "gamma\n");
  list_left();
  Panel& panel = app.panels()[0];
  for (const char* name : {"a.txt", "b.txt", "docs"}) panel.marks.insert((left() / name).string());

  make_checksums_command(app);
  choose("1");
  finish();
  EXPECT_EQ(app.input().status_line, "Wrote SHA256SUMS: the checksums of 3 files");
  EXPECT_EQ(testing::read_file(left() / "SHA256SUMS"),
            "b6a98d9ce9a2d9149288fa3df42d377c3e42737afdcdaf714e33c0a100b51060  a.txt\n"
            "f2c82decdd7181cf98945929a62598db7e6b477e11f6e0eb0ae97020eff151ad  b.txt\n"
            "ae9a6306a205417afddd14316cc1d0d5e04a98f1be10865dce643925ee070ce2  docs/c.txt\n");
  // The panel was listed again: the list is there, the marks stay.
  EXPECT_TRUE(select_by_name(panel, "SHA256SUMS"));
  EXPECT_EQ(panel.marks.size(), 3u);

  touch(left() / "docs" / "c.txt", "gamma!\n");
  run_action(app, Action::VerifyChecksums);  // the cursor is on the list
  finish();
  ASSERT_NE(message(), nullptr);
  EXPECT_EQ(message()->title, "Checksums in SHA256SUMS");
  EXPECT_EQ(message()->text,
            "OK: 2, changed: 1\nThe entries that hold a changed or unread file are marked.\n\ndocs/c.txt: changed");
  EXPECT_EQ(panel.marks, (std::set<std::string>{(left() / "docs").string()}));

  // Enter on the list checks it as well.
  app.screens().modal.reset();
  run_action(app, Action::Open);
  finish();
  ASSERT_NE(message(), nullptr);
  EXPECT_EQ(message()->title, "Checksums in SHA256SUMS");
}

// A file whose name is not UTF-8: the list names it by its own bytes, as
// sha256sum does, and checking the list finds the file; once it is gone,
// the check names it with the bytes replaced.
TEST_F(SumsCommandsTest, AListNamesAFileThatIsNotUtf8ByItsOwnBytes) {
  const std::string name = "bad\xff\xfe" "bytes.txt";
  touch(left() / name, "alpha\n");
  list_left(name);
  app.panels()[0].marks.insert((left() / name).string());
  make_checksums_command(app);
  choose("1");
  finish();
  EXPECT_EQ(testing::read_file(left() / "SHA256SUMS"),
            "b6a98d9ce9a2d9149288fa3df42d377c3e42737afdcdaf714e33c0a100b51060  " + name + "\n");
  const int tool = std::system(("cd '" + left().string() + "' && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1").c_str());
  EXPECT_EQ(tool, 0) << "sha256sum finds the file the list names";

  for (const char* after : {"OK: 1", "OK: 0, missing: 1"}) {
    app.screens().modal.reset();
    list_left("SHA256SUMS");
    run_action(app, Action::Open);
    finish();
    ASSERT_NE(message(), nullptr);
    EXPECT_EQ(message()->text.substr(0, std::string(after).size()), after) << message()->text;
    fs::remove(left() / name);
  }
  EXPECT_NE(message()->text.find("bad\uFFFD\uFFFDbytes.txt: missing"), std::string::npos) << message()->text;
}

// The report of a check as an 80x24 terminal shows it: a report taller than
// the screen says which of its lines are shown and scrolls with the arrows
// and the page keys to its last line; any other key closes it, and a report
// that fits closes on any key, the arrows too.
TEST_F(SumsCommandsTest, ALongReportScrollsToItsLastLineOnAnEightyByTwentyFourScreen) {
  auto name = [](int i) { return std::string(i < 10 ? "f0" : "f") + std::to_string(i); };
  for (int i = 1; i <= 40; ++i) touch(left() / name(i), "first " + std::to_string(i) + "\n");
  ASSERT_EQ(std::system(("cd '" + left().string() + "' && sha256sum f* > SHA256SUMS").c_str()), 0);
  for (int i = 6; i <= 40; ++i) touch(left() / name(i), "second " + std::to_string(i) + "\n");
  list_left("SHA256SUMS");
  app.looks().key_map = build_key_map(default_key_table()).value();

  auto press = [&](ChordKey key) { handle_key_event(app, KeyChord{key}); };
  auto screen = [&] {
    term::Buffer buffer(term::Rect{0, 0, 80, 24});
    term::Frame frame(buffer, buffer.area());
    draw_screen(frame, app);
    std::string rows;
    for (std::uint16_t y = 0; y < 24; ++y) rows += buffer.row_text(y) + "\n";
    return rows;
  };
  auto shows = [](const std::string& rows, const std::string& text) { return rows.find(text) != std::string::npos; };
  // The row under the dialog's title: the top row of the text shown.
  auto top_row = [](const std::string& rows) {
    const std::size_t below = rows.find('\n', rows.find("Checksums in SHA256SUMS")) + 1;
    return rows.substr(below, rows.find('\n', below) - below);
  };
  using K = ChordKey::Kind;

  press(ChordKey::named(K::Enter));
  finish();
  ASSERT_NE(message(), nullptr) << app.input().status_line.value_or("");
  EXPECT_EQ(message()->title, "Checksums in SHA256SUMS");
  std::string rows = screen();
  EXPECT_TRUE(shows(rows, "OK: 5, changed: 35")) << rows;
  EXPECT_TRUE(shows(rows, "f06: changed")) << rows;
  EXPECT_FALSE(shows(rows, "\u2026 and 5 more")) << rows;
  EXPECT_TRUE(shows(rows, "Lines 1\u201321 of 34 \u00b7 \u2191\u2193 PgUp PgDn")) << rows;

  struct Step {
    K key;
    const char* lines;
    const char* first_shown;  // the top row of the text
  } steps[] = {
      {K::Down, "Lines 2\u201322 of 34", "The entries that hold"},
      {K::PageDown, "Lines 12\u201332 of 34", "f14: changed"},
      {K::PageDown, "Lines 14\u201334 of 34", "f16: changed"},
      {K::Down, "Lines 14\u201334 of 34", "f16: changed"},  // the last line stays at the bottom
      {K::Up, "Lines 13\u201333 of 34", "f15: changed"},
      {K::PageUp, "Lines 3\u201323 of 34", ""},
      {K::PageUp, "Lines 1\u201321 of 34", "OK: 5, changed: 35"},
  };
  for (const Step& step : steps) {
    press(ChordKey::named(step.key));
    ASSERT_NE(message(), nullptr) << step.lines;
    rows = screen();
    EXPECT_TRUE(shows(rows, step.lines)) << rows;
    if (*step.first_shown) {
      EXPECT_TRUE(shows(top_row(rows), step.first_shown)) << rows;
    }
  }
  press(ChordKey::named(K::PageDown));
  press(ChordKey::named(K::PageDown));
  rows = screen();
  EXPECT_TRUE(shows(rows, "f35: changed")) << rows;
  EXPECT_TRUE(shows(rows, "\u2026 and 5 more")) << rows;
  press(ChordKey::ch('x'));
  EXPECT_FALSE(app.screens().modal);

  // A report that fits: no lines counted on its border, and Down closes it.
  for (int i = 6; i <= 39; ++i) touch(left() / name(i), "first " + std::to_string(i) + "\n");
  press(ChordKey::named(K::Enter));
  finish();
  ASSERT_NE(message(), nullptr);
  rows = screen();
  EXPECT_TRUE(shows(rows, "f40: changed")) << rows;
  EXPECT_FALSE(shows(rows, "Lines ")) << rows;
  press(ChordKey::named(K::Down));
  EXPECT_FALSE(app.screens().modal);
}

TEST_F(SumsCommandsTest, TheSplitMenuOffersSixSizesAndAsksForAnother) {
  touch(left() / "x", "0123456789");
  list_left("x");
  split_file_command(app);
  ASSERT_NE(menu(), nullptr);
  EXPECT_EQ(menu()->title, "Split file x");
  EXPECT_EQ(menu()->feature, "split_and_join");
  const std::pair<const char*, std::optional<std::uint64_t>> rows[] = {
      {"Parts of 100 MB", 104'857'600},
      {"CD, 650 MB", 681'574'400},
      {"CD, 700 MB", 734'003'200},
      {"FAT32 USB stick, 4 GB less a byte", 4'294'967'295},
      {"DVD, 4.7 GB", 4'700'000'000},
      {"Another size\u2026", std::nullopt},
  };
  ASSERT_EQ(menu()->entries.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const modal::MenuEntry& e = menu()->entries[i];
    EXPECT_EQ(e.key, std::to_string(i + 1));
    EXPECT_EQ(e.label, rows[i].first);
    const auto* size = e.on_choose.target<SplitSizeChoice>();
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->file, left() / "x");
    EXPECT_EQ(size->part_size, rows[i].second);
  }

  choose("6");
  const modal::Prompt* prompt = app.screens().modal ? app.screens().modal->as<modal::Prompt>() : nullptr;
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->title, "Split file");
  EXPECT_EQ(prompt->label, "Size of each part: 250M, 1.5G, 4096K or bytes");
  EXPECT_EQ(prompt->field, "250M");
  const modal::Prompt asked = *prompt;
  ASSERT_NE(asked.on_enter.target<PartSizeAnswer>(), nullptr);
  ASSERT_EQ(asked.on_enter.target<PartSizeAnswer>()->file, left() / "x");
  // Answers the size prompt with `text`, as typing it and Enter would.
  auto answer = [&](const std::string& text) {
    modal::Prompt again = asked;
    again.field = text;
    app.screens().modal.emplace(std::move(again));
    route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  };

  // Sizes that are none say so and start nothing.
  for (const char* bad : {"0.4", "-1M", "100X", ""}) {
    answer(bad);
    EXPECT_EQ(app.input().status_line, "Type a size such as 250M or 1.5G") << bad;
    EXPECT_EQ(app.jobs().find<ChecksumJob>(), nullptr);
  }

  answer("3");
  finish();
  EXPECT_EQ(app.input().status_line, "Split into 4 parts, with x.sha256");
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"x", "x.001", "x.002", "x.003", "x.004", "x.sha256"}));
  EXPECT_EQ(testing::read_file(left() / "x.004"), "9");
  EXPECT_EQ(testing::read_file(left() / "x.sha256"),
            "84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882  x\n");
}

TEST_F(SumsCommandsTest, ALeftoverPartRefusesTheSplitAndNothingIsWritten) {
  touch(left() / "x", "0123456789");
  touch(left() / "x.003", "old");
  list_left("x");
  start_split_job(app, left() / "x", 3);
  finish();
  ASSERT_NE(message(), nullptr);
  EXPECT_EQ(message()->title, "Could not split the file");
  EXPECT_NE(message()->text.find("x.003 is there already: nothing is written over"), std::string::npos);
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"x", "x.003"}));
  EXPECT_EQ(testing::read_file(left() / "x.003"), "old");
}

// A split or a list of checksums that fails says first what failed and of
// which file, in the job's own words whole, not their last words alone.
TEST_F(SumsCommandsTest, AFailedJobSaysFirstWhatFailedOfWhichFile) {
  touch(left() / "a b.bin", "0123456789");
  touch(left() / "c.bin", "0123456789");
  touch(left() / "c.bin.001", "old");
  touch(left() / "clip.mp4", "frames");
  ::chmod((left() / "clip.mp4").c_str(), 0);
  using Shown = std::pair<std::string, std::string>;
  auto shown = [&] { return message() ? Shown(message()->title, message()->text) : Shown(); };

  list_left("a b.bin");
  split_file_command(app);
  choose("1");  // parts of 100 MB
  finish();
  EXPECT_EQ(shown(), Shown("Could not split the file", "The file (10 B) fits in one part: choose a smaller size"));

  app.screens().modal.reset();
  list_left("c.bin");
  split_file_command(app);
  choose("6");  // another size: 3 bytes, typed over the one offered
  for (int i = 0; i < 8; ++i) route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Backspace)});
  route_dialog_key(app, KeyChord{ChordKey::ch(U'3')});
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  finish();
  EXPECT_EQ(shown(), Shown("Could not split the file", "c.bin.001 is there already: nothing is written over"));

  testing::OwnerRights owner;
  if (!owner) GTEST_SKIP() << "this thread cannot give up root's rights over modes";
  app.screens().modal.reset();
  list_left();
  app.panels()[0].marks = {(left() / "a b.bin").string(), (left() / "clip.mp4").string()};
  make_checksums_command(app);
  choose("1");
  finish();
  EXPECT_EQ(shown(), Shown("Could not make the checksums", "clip.mp4: No permission"));
}

// Opened on a later part, the join dialog joins the whole set back, and the
// result is checked against the checksum the split left.
TEST_F(SumsCommandsTest, PartsAreJoinedBackAndCheckedAgainstTheirChecksum) {
  touch(left() / "x", "0123456789");
  list_left("x");
  start_split_job(app, left() / "x", 3);
  finish();
  fs::remove(left() / "x");
  list_left("x.002");

  run_action(app, Action::JoinParts);
  ASSERT_NE(menu(), nullptr);
  EXPECT_EQ(menu()->entries.at(0).label, "Join 4 parts into x");
  choose("1");
  finish();
  EXPECT_EQ(app.input().status_line, "Joined into x: it matches its checksum");
  EXPECT_EQ(testing::read_file(left() / "x"), "0123456789");

  // A damaged part: the join says so and keeps the joined file.
  fs::remove(left() / "x");
  touch(left() / "x.002", "3X5");
  start_join_job(app, left() / "x.001", false);
  finish();
  ASSERT_NE(message(), nullptr);
  EXPECT_EQ(message()->title, "Join parts");
  EXPECT_EQ(testing::read_file(left() / "x"), "0123X56789");
}

// Shift+F10 on the first part, Join parts, then Replace: a join that does
// not match its checksum leaves the file of its name as it was and goes
// beside it under a free name, and the message names both; a join that
// matches replaces the file as asked.
TEST_F(SumsCommandsTest, ADamagedJoinNeverReplacesTheFileOfItsName) {
  touch(left() / "x", "0123456789");
  list_left("x");
  start_split_job(app, left() / "x", 3);
  finish();
  touch(left() / "x.002", "3X5");
  touch(left() / "x.damaged", "earlier");  // a name taken already is passed over
  app.looks().key_map = build_key_map(default_key_table()).value();
  auto press = [&](const char* key) { handle_key_event(app, *parse_key_chord(key)); };
  auto join_with_replace = [&] {
    list_left("x.001");
    press("Shift+F10");
    ASSERT_NE(menu(), nullptr);
    for (std::size_t i = 0; i < menu()->entries.size(); ++i) {
      const std::vector<std::size_t> rows = menu()->visible_rows();
      if (menu()->entries[rows.at(menu()->cursor)].label == "Join parts") break;
      press("Down");
    }
    press("Enter");
    ASSERT_NE(menu(), nullptr);
    ASSERT_EQ(menu()->title, "Join parts");
    ASSERT_EQ(menu()->entries.at(0).label, "Replace x with the joined parts");
    press("1");
    finish();
  };

  join_with_replace();
  ASSERT_NE(message(), nullptr) << app.input().status_line.value_or("");
  EXPECT_EQ(message()->title, "Join parts");
  EXPECT_EQ(message()->text,
            "The joined parts do not match their checksum in x.sha256: a part is damaged or missing. x was left as "
            "it was, and the joined parts were put beside it as x.damaged-2.");
  EXPECT_EQ(testing::read_file(left() / "x"), "0123456789");
  EXPECT_EQ(testing::read_file(left() / "x.damaged-2"), "0123X56789");
  EXPECT_EQ(testing::read_file(left() / "x.damaged"), "earlier");
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"x", "x.001", "x.002", "x.003", "x.004", "x.damaged",
                                                       "x.damaged-2", "x.sha256"}));

  app.screens().modal.reset();
  touch(left() / "x", "edited since");
  touch(left() / "x.002", "345");
  join_with_replace();
  EXPECT_EQ(message(), nullptr) << message()->text;
  EXPECT_EQ(app.input().status_line, "Joined into x: it matches its checksum");
  EXPECT_EQ(testing::read_file(left() / "x"), "0123456789");
}

// A name that is not UTF-8 is split and joined back by its own bytes, and
// the joined file is checked against the checksum the split wrote.
TEST_F(SumsCommandsTest, ANameThatIsNotUtf8IsJoinedBackByItsOwnBytes) {
  const std::string name = "caf\xe9.dat";
  touch(left() / name, "0123456789");
  list_left(name);
  start_split_job(app, left() / name, 4);
  finish();
  fs::remove(left() / name);
  list_left(name + ".001");

  run_action(app, Action::Open);
  ASSERT_NE(menu(), nullptr);
  EXPECT_EQ(menu()->entries.at(0).label, "Join 3 parts into caf\uFFFD.dat");
  choose("1");
  finish();
  EXPECT_EQ(message(), nullptr) << message()->text;
  EXPECT_EQ(app.input().status_line, "Joined into caf\uFFFD.dat: it matches its checksum");
  EXPECT_EQ(testing::read_file(left() / name), "0123456789");
}

TEST_F(SumsCommandsTest, ASecondPressStopsTheRunningJobAndStartsNothing) {
  touch(left() / "x", "0123456789");
  list_left("x");
  for (void (*command)(App&) : {make_checksums_command, split_file_command}) {
    App busy;
    busy.panels()[0] = app.panels()[0];
    SumsJobInfo info;
    info.action = Action::VerifyChecksums;  // a check stops on either key
    ChecksumJob& job = busy.jobs().add(std::make_unique<ChecksumJob>(info));
    Sender<ChecksumEvent> tx = job.open();
    command(busy);
    EXPECT_TRUE(job.stop_requested());
    EXPECT_EQ(busy.input().status_line, "Stopping\u2026");
    EXPECT_FALSE(busy.screens().modal);

    // Any start meanwhile is refused.
    start_split_job(busy, left() / "x", 3);
    EXPECT_EQ(busy.input().status_line, "Checksums are being made or checked already");
    EXPECT_EQ(busy.jobs().find<ChecksumJob>(), &job);
  }
  EXPECT_EQ(names_in_left(), (std::vector<std::string>{"x"}));
}

// The check of a list started with a stand-in body that runs on a thread
// of its own until it is stopped.
class ChecksumCheckStart : public CommandsTest {
 protected:
  fs::path dir = root / "left";
};

// A check that runs until it is asked to stop, then reports; the last event
// it sent is kept for the test.
std::optional<ChecksumEvent> last_check_event;
void check_until_stopped(Sender<ChecksumEvent> events, fs::path list, StopFlag stop) {
  events.send(ChecksumEvent{SumsProgress{list.filename().string(), 0, 1, 0, 0}});
  while (!stop.requested()) std::this_thread::sleep_for(5ms);
  ChecksumEvent last{SumsVerified{ListCheck{{}, true, list}}};
  last_check_event = last;
  events.send(std::move(last));
}

TEST_F(ChecksumCheckStart, OneChecksumJobAtATime) {
  start_checksum_check(app, dir / "SHA256SUMS", check_until_stopped);
  ChecksumJob* job = app.jobs().find<ChecksumJob>();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->info.action, Action::VerifyChecksums);
  // Its progress line shows at once, with the key that stops it.
  EXPECT_EQ(app.input().status_line, "Verify checksums: , 0 % \u00B7 Alt+H stops");

  // A second start is refused and leaves the running job alone.
  job->info.last_text = "running";
  start_checksum_check(app, dir / "B3SUMS", check_until_stopped);
  EXPECT_EQ(app.input().status_line, "Checksums are being made or checked already");
  EXPECT_EQ(app.jobs().find<ChecksumJob>(), job);
  EXPECT_EQ(job->info.last_text, "running");
  EXPECT_FALSE(job->stop_requested());

  // The job got its flag: a stop ends it with its final event.
  ASSERT_TRUE(job->request_stop());
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (app.jobs().find<ChecksumJob>() && std::chrono::steady_clock::now() < deadline) {
    app.jobs().pump(app);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(app.jobs().find<ChecksumJob>(), nullptr);
  ASSERT_TRUE(last_check_event && std::holds_alternative<SumsVerified>(*last_check_event));
  EXPECT_EQ(std::get<SumsVerified>(*last_check_event).result->list, dir / "SHA256SUMS");

  // With the kind free the next check starts.
  app.input().status_line.reset();
  start_checksum_check(app, dir / "B3SUMS", check_until_stopped);
  ASSERT_NE(app.jobs().find<ChecksumJob>(), nullptr);
  EXPECT_NE(app.input().status_line, "Checksums are being made or checked already");
  app.jobs().find<ChecksumJob>()->request_stop();
}

TEST_F(ChecksumCheckStart, AChecksumCheckIsRefusedWhileASplitRuns) {
  SumsJobInfo split;
  split.action = Action::SplitFile;
  auto running = std::make_unique<ChecksumJob>(split);
  Sender<ChecksumEvent> sender = running->open();
  app.jobs().add(std::move(running));
  start_checksum_check(app, dir / "SHA256SUMS");
  EXPECT_EQ(app.input().status_line, "Checksums are being made or checked already");
  EXPECT_EQ(app.jobs().find<ChecksumJob>()->info.action, Action::SplitFile);
}

}  // namespace
}  // namespace quendral::testing_commands

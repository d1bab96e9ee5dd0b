/*
 * Checks how the progress and the end of background jobs reach the user through the status line,
 * the message and password dialogs, and the panel listings. Most tests start a file operation
 * through a fixture that keeps the job's sender, then play the job's events by hand. The app takes
 * events in when it pumps its jobs, so a check on what an event did has to come after a pump. A
 * real copy and a real rename are also driven from the keys, and a checksum job covers a thread
 * that ends without a final event.
 */
#include "app/commands/job_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/commands/file_operation_start.h"
#include "app/commands/key_entry.h"
#include "app/commands/checksum_job_results.h"
#include "app/commands/checksum_start.h"
#include "commands_fixture.h"
#include "tests/support/file_io.h"
#include "app/dialogs/message.h"
#include "app/dialogs/prompt.h"
#include "app/settings/settings_screen.h"
#include "app/shell/input_line.h"
#include "app/shell/job_pump.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/config/key_map.h"
#include "core/places/password_needed.h"

namespace quendral::testing_commands {
namespace {

// Starts file operations whose job the test plays by hand.
class FileJobTest : public CommandsTest {
 protected:
  // The runner does no file work: it moves the job's sender and request into the fixture, so the
  // test decides which events arrive and when. The lambda captures this before sender and request
  // are constructed, so it must not be called until construction is over.
  FileJobTest()
      : CommandsTest(AppServices{.file_op_runner = [this](Sender<FileOpEvent> tx, FileOpRequest req) {
          sender = std::move(tx);
          request = std::move(req);
        }, .file_kind_views = nullptr, .follow_config = {}, .engine_test = {}, .calendar_now = {}}) {}
  void SetUp() override {
    CommandsTest::SetUp();
    // With jobs run inline the runner has already been called when start_file_operation returns,
    // so the tests can use sender at once without waiting for a thread.
    run_jobs_inline();
  }

  // Optional for two reasons: an empty value shows that no job has started, and reset() destroys
  // the sender, which closes the channel as an ending job thread would.
  std::optional<Sender<FileOpEvent>> sender;
  FileOpRequest request;
};

TEST_F(FileJobTest, ThreeItemCopyNamesTheItemBeingWorkedOn) {
  auto l = root / "left";
  start_file_operation(app, FileJobKind::Copy, {l / "a", l / "b", l / "c"}, root / "right", std::nullopt,
                       std::nullopt);
  ASSERT_TRUE(sender);
  // Before the first progress event the line can only give the number of items.
  EXPECT_EQ(app.input().status_line, "Working on 3 items… \u00B7 Esc stops");

  sender->send(FileOpProgress{0});
  sender->send(FileOpProgress{1});
  // One pump takes in both waiting events and the last one wins. The index counts from zero, so 1
  // is the second of three items: "b" and (2/3).
  app.jobs().pump(app);
  EXPECT_EQ(app.input().status_line, "Working on \"b\"… (2/3) \u00B7 Esc stops");

  // Another command's message is not overwritten; once a key cleared the
  // line, the progress comes back.
  app.input().status_line = "Refreshed";
  sender->send(FileOpProgress{2});
  app.jobs().pump(app);
  EXPECT_EQ(app.input().status_line, "Refreshed");
  app.input().status_line.reset();
  // No new event is waiting here. The text comes from what the job remembered while "Refreshed"
  // held the line: index 2, so "c" and (3/3).
  app.jobs().pump(app);
  EXPECT_EQ(app.input().status_line, "Working on \"c\"… (3/3) \u00B7 Esc stops");

  // Esc asks the job to stop: the line still names the item it is at.
  FileOperationJob* job = app.jobs().find<FileOperationJob>();
  ASSERT_NE(job, nullptr);
  handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Esc)});
  EXPECT_TRUE(job->stop_requested());
  EXPECT_EQ(app.input().status_line, "Working on \"c\"… (3/3) \u00B7 Stopping…");
  // A pump after the stop request must not bring "Esc stops" back while the job is still winding
  // down.
  app.jobs().pump(app);
  EXPECT_EQ(app.input().status_line, "Working on \"c\"… (3/3) \u00B7 Stopping…");
  EXPECT_EQ(stop_hint_text(*job), "Working on \"c\"… (3/3) \u00B7 Stopping…");
}

TEST_F(FileJobTest, OneItemCopyIgnoresProgressAndEndsWithItsText) {
  touch(root / "left" / "notes.txt");
  start_file_operation(app, FileJobKind::Copy, {root / "left" / "notes.txt"}, root / "right", std::nullopt,
                       std::nullopt);
  sender->send(FileOpProgress{0});
  app.jobs().pump(app);
  // With a single item the progress event changes nothing: the line names the file and has no
  // (1/1).
  EXPECT_EQ(app.input().status_line, "Working on \"notes.txt\"… \u00B7 Esc stops");
  // A final event with no failures in it counts as success. The pump that takes it in also removes
  // the job, so find returns null right after.
  sender->send(FileOpDone{});
  app.jobs().pump(app);
  EXPECT_EQ(app.jobs().find<FileOperationJob>(), nullptr);
  ASSERT_TRUE(app.input().status_line);
  EXPECT_TRUE(app.input().status_line->starts_with("Copied \"notes.txt\"")) << *app.input().status_line;
}

TEST_F(FileJobTest, AnExtractionSaysWhatItLeftOut) {
  const auto archive = root / "left" / "a.tar";
  start_file_operation(app, FileJobKind::Extract, {archive}, root / "right", std::nullopt, std::nullopt);
  FileOpDone done;
  // The first count is for members that pointed outside the folder, the second for links, devices
  // and pipes. Singular and plural are chosen for each count: 3 gives "members were", 1 gives
  // "member was".
  done.left_out = MembersLeftOut{3, 1};
  sender->send(std::move(done));
  app.jobs().pump(app);
  ASSERT_TRUE(app.input().status_line);
  EXPECT_TRUE(app.input().status_line->starts_with(
      "Extracted \"a.tar\"; 3 members were left out: they pointed outside the folder; 1 member was left out: "
      "links, devices and pipes are not unpacked"))
      << *app.input().status_line;
}

TEST_F(FileJobTest, SecondOperationWhileOneRunsIsRefusedWithTheRunningStatus) {
  start_file_operation(app, FileJobKind::Copy, {root / "left" / "a"}, root / "right", std::nullopt, std::nullopt);
  // The first job has had no final event and still holds the slot. Emptying the request and the
  // line makes sure that whatever is found below was put there by the second start.
  request = {};
  app.input().status_line.reset();
  start_file_operation(app, FileJobKind::Delete, {root / "left" / "b"}, {}, std::nullopt, std::nullopt);
  EXPECT_TRUE(request.items.empty());  // nothing started
  EXPECT_EQ(app.input().status_line, "Working on \"a\"… \u00B7 Esc stops");
}

TEST_F(FileJobTest, FailuresOpenTheDetailsDialogAndClearTheMarks) {
  auto l = root / "left";
  touch(l / "a");
  // This path is not among the moved items, so the last check shows that the whole set of marks is
  // emptied, not just the marks of items that were worked on.
  app.panels()[1].marks.insert("/elsewhere");
  start_file_operation(app, FileJobKind::Move, {l / "a", l / "b", l / "c"}, root / "right", std::nullopt,
                       std::nullopt);
  // The fields are filled by position, and the failures come first, each a path with its error.
  // Two failures out of three items leave one moved, which gives the title "1 of 3 moved; 2 could
  // not be moved".
  sender->send(FileOpDone{{{l / "b", Error::message("No such file")}, {l / "c", Error::message("Permission denied")}},
                          {},
                          std::nullopt,
                          {},
                          std::nullopt,
                          std::nullopt});
  app.jobs().pump(app);
  ASSERT_TRUE(app.screens().modal);
  auto* msg = app.screens().modal->as<modal::Message>();
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->title, "1 of 3 moved; 2 could not be moved");
  EXPECT_NE(msg->text.find((l / "b").string() + ": No such file"), std::string::npos);
  EXPECT_NE(msg->text.find((l / "c").string() + ": Permission denied"), std::string::npos);
  EXPECT_TRUE(app.panels()[1].marks.empty());
}

TEST_F(FileJobTest, LockedArchiveAsksForItsPassword) {
  auto zip = root / "left" / "x.zip";
  start_file_operation(app, FileJobKind::Extract, {zip}, root / "right", std::nullopt, std::nullopt);
  // The error is what makes the difference here: this failure leads to a prompt, where other
  // failures open the message dialog.
  sender->send(FileOpDone{{{zip, password_needed_error()}}, {}, std::nullopt, {}, std::nullopt, std::nullopt});
  app.jobs().pump(app);
  ASSERT_TRUE(app.screens().modal);
  auto* prompt = app.screens().modal->as<modal::Prompt>();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->label, "Its password (kept in memory while the app runs, never saved):");
  // target gives the stored callable only if it has exactly this type, and null otherwise. That
  // lets the test see what Enter would start again, and for which archive, without running it.
  auto* again = prompt->on_enter.target<OperationPasswordAnswer>();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->items, std::vector<std::filesystem::path>{zip});
}

TEST_F(FileJobTest, ChannelClosedWithoutFinalEventFreesTheSlot) {
  start_file_operation(app, FileJobKind::Copy, {root / "left" / "a"}, root / "right", std::nullopt, std::nullopt);
  sender->send(FileOpProgress{0});
  sender.reset();  // the job thread ended without its final event
  // Finding the channel closed has to do two things: remove the job, or a later operation would be
  // refused, and open a dialog, since no event brought a text to show.
  app.jobs().pump(app);
  EXPECT_EQ(app.jobs().find<FileOperationJob>(), nullptr);
  ASSERT_TRUE(app.screens().modal);
  auto* msg = app.screens().modal->as<modal::Message>();
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->title, "\"a\": stopped before it was done");
}

// A copy asked for with the keys ends while the Settings screen, opened
// meanwhile, stands in front: its failure dialog waits behind the screen
// and its words are kept back, and both show once Esc has closed it.
TEST_F(CommandsTest, ACopyThatEndsBehindTheSettingsScreenIsHeardOnceItCloses) {
  struct Case {
    const char* what;
    bool name_taken;
  };
  Result<KeyMap> keys = build_key_map(default_key_table());
  ASSERT_TRUE(keys.ok());
  // The test works through key chords, so F5 and F12 need the default bindings in place.
  app.looks().key_map = *keys;
  for (const Case& c : {Case{"fails", true}, Case{"succeeds", false}}) {
    SCOPED_TRACE(c.what);
    // Both rounds share one folder tree. Without this the "old" file of the first round would make
    // the second copy fail as well.
    std::filesystem::remove_all(root / "right");
    touch(root / "left" / "notes.txt", "new");
    if (c.name_taken) touch(root / "right" / "notes.txt", "old");
    else std::filesystem::create_directories(root / "right");
    app.panels().active = 0;
    app.panels()[1].entries = {};
    hold_jobs();
    // Drops job bodies left over from the round before, so that run_held below does not run them
    // along with this round's copy.
    held.clear();
    press_on_file("notes.txt", KeyChord{ChordKey::f(5)});
    ASSERT_TRUE(app.screens().modal) << app.input().status_line.value_or("");
    // F5 has only opened the dialog; Enter accepts it and starts the job.
    handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
    ASSERT_NE(app.jobs().find<FileOperationJob>(), nullptr);
    // The copy runs to its end before it is heard of; the Settings screen's
    // own jobs stay held.
    run_held();
    handle_key_event(app, KeyChord{ChordKey::f(12)});
    ASSERT_TRUE(app.screens().modal && app.screens().modal->is<SettingsScreen>());

    std::uint8_t helper_state = 0;
    for (int pass = 0; pass < 3; ++pass) pump_job_results(app, helper_state);
    // The job is freed at once, even behind the screen. Only its words wait.
    ASSERT_EQ(app.jobs().find<FileOperationJob>(), nullptr);
    EXPECT_TRUE(app.screens().modal && app.screens().modal->is<SettingsScreen>());
    EXPECT_FALSE(app.input().status_line && !app.input().status_line->empty())
        << "hidden behind the screen: " << *app.input().status_line;

    // Esc closes the screen, and the pass after it brings out what was kept back.
    handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Esc)});
    pump_job_results(app, helper_state);
    if (c.name_taken) {
      ASSERT_TRUE(app.screens().modal);
      const auto* msg = app.screens().modal->as<modal::Message>();
      ASSERT_NE(msg, nullptr);
      EXPECT_NE(msg->text.find("exists"), std::string::npos) << msg->text;
      // The refused copy must leave the file that was already there untouched.
      EXPECT_EQ(testing::read_file(root / "right" / "notes.txt"), "old");
    } else {
      EXPECT_FALSE(app.screens().modal);
      ASSERT_TRUE(app.input().status_line);
      EXPECT_TRUE(app.input().status_line->starts_with("Copied \"notes.txt\"")) << *app.input().status_line;
    }
    // Clears the dialog in front and whatever is still pending, so that the next round starts with
    // the panels taking the keys.
    app.screens().modal.reset();
    app.screens().pending = {};
  }
}

// A rename carried out by the real job, asked for with the keys: its end
// lists the panels again without waiting for the listing, with one listing
// for both panels on the folder; the other panel's cursor stays on its
// entry and the new name is selected once the listing has come.
TEST_F(CommandsTest, TheEndOfARenameRelistsBothPanelsOnceAndSelectsTheNewName) {
  const auto l = root / "left";
  for (const char* name : {"a", "b", "c"}) touch(l / name);
  app.panels()[1].path = l;
  load_panel_listing(app, 0, std::string("a"));
  load_panel_listing(app, 1, std::string("c"));
  ASSERT_NE(app.panels()[0].current(), nullptr);
  ASSERT_EQ(app.panels()[0].current()->name, "a");
  ASSERT_EQ(app.panels()[1].current()->name, "c");
  auto listed = [](const Panel& panel, const std::string& name) {
    return std::any_of(panel.entries.begin(), panel.entries.end(), [&](const PanelEntry& e) { return e.name == name; });
  };

  run_action(app, Action::Rename);
  ASSERT_TRUE(app.screens().modal);
  // Ctrl+U empties the field, which the prompt filled with the old name. Without it "z" would be
  // added to that name instead of replacing it.
  route_dialog_key(app, KeyChord{ChordKey::ch(U'u'), true, false, false});
  route_dialog_key(app, KeyChord{ChordKey::ch(U'z'), false, false, false});
  route_dialog_key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter), false, false, false});
  // This job runs on its own thread, so the test has to poll. Both loops share the one deadline,
  // so a job or listing that never comes fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (app.jobs().find<FileOperationJob>() && std::chrono::steady_clock::now() < deadline) {
    app.jobs().pump(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(app.jobs().find<FileOperationJob>(), nullptr);
  ASSERT_TRUE(std::filesystem::exists(l / "z"));
  // The pass that ended the job did not wait for the listing.
  EXPECT_FALSE(listed(app.panels()[0], "z"));
  EXPECT_TRUE(app.input().status_line && app.input().status_line->starts_with("Renamed")) << app.input().status_line.value_or("(none)");

  while (!listed(app.panels()[0], "z") && std::chrono::steady_clock::now() < deadline) {
    app.jobs().pump(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(listed(app.panels()[0], "z"));
  EXPECT_EQ(app.panels()[0].current()->name, "z");
  // In name order a, b, c becomes b, c, z, so "c" moves up one row. The cursor has to follow the
  // name and not the row number.
  EXPECT_EQ(app.panels()[1].current()->name, "c");
  EXPECT_EQ(app.panels()[0].entries.rows(), app.panels()[1].entries.rows());
}

TEST_F(CommandsTest, AChecksumJobThatEndedWithoutItsFinalEventIsFreedWithTheFallback) {
  run_jobs_inline();
  // The sender is passed by value and destroyed when this empty body returns, which closes the
  // channel with nothing sent.
  start_checksum_check(app, root / "left" / "SHA256SUMS", [](Sender<ChecksumEvent>, std::filesystem::path, StopFlag) {
  });  // the job's thread ends without its final event
  // The job stays listed until a pump finds its channel closed.
  ASSERT_NE(app.jobs().find<ChecksumJob>(), nullptr);
  app.jobs().pump(app);
  EXPECT_EQ(app.jobs().find<ChecksumJob>(), nullptr);
  ASSERT_TRUE(app.input().status_line);
  // A checksum job that breaks off reports on the status line, while a file operation opens a
  // dialog for the same case.
  EXPECT_NE(app.input().status_line->find("stopped before it was done"), std::string::npos);
}

}  // namespace
}  // namespace quendral::testing_commands

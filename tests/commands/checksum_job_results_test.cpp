/*
 * Drives a checksum job without its worker thread: a test adds the job, sends its events through a
 * channel, and pumps the job list, then reads the status line, the open message and the panels'
 * marks. Progress events only rewrite the status line, while a final event removes the job and
 * leaves either a status text or a message. The fixture keeps the sending end of the channel, so
 * the job counts as running until a final event is pumped or that end is dropped. The later
 * fixture builds on this to send a finished list check and examine its report.
 */
#include "app/commands/checksum_job_results.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/dialogs/message.h"
#include "commands_fixture.h"
#include "core/i18n/render.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

// A checksum job whose events the test sends by hand.
class SumsResultsTest : public CommandsTest {
 protected:
  // The job list owns the job, so the returned reference must not be used once a final event has
  // been pumped. A second call replaces the sender, which suits tests that have already ended the
  // job before.
  ChecksumJob& running(Action action, Action stop_action = Action::MakeChecksums) {
    SumsJobInfo info;
    info.action = action;
    info.stop_action = stop_action;
    ChecksumJob& job = app.jobs().add(std::make_unique<ChecksumJob>(info));
    sender = job.open();
    return job;
  }
  // Pumps in the same call, so whatever the event changes can be checked as soon as this returns.
  void send(ChecksumEvent event) {
    sender.send(std::move(event));
    app.jobs().pump(app);
  }
  const modal::Message* message() const {
    return app.screens().modal ? app.screens().modal->as<modal::Message>() : nullptr;
  }
  // The index counts from zero while the status line counts from one: index 1 of count 3 reads "2
  // of 3".
  static SumsProgress progress(std::string name, std::uint64_t index, std::uint64_t count, std::uint64_t done,
                               std::uint64_t all) {
    return SumsProgress{std::move(name), index, count, done, all};
  }

  // Must outlive the steps that expect a running job, because replacing it with an empty sender is
  // how a test plays a thread that has ended.
  Sender<ChecksumEvent> sender;
};

TEST_F(SumsResultsTest, TheProgressLineNamesTheFileTheShareAndTheStopKey) {
  ChecksumJob& job = running(Action::MakeChecksums);
  app.jobs().pump(app);
  // Before the first progress event the job has no file name, hence the bare comma and 0 %.
  EXPECT_EQ(app.input().status_line, "Make checksums: , 0 % \u00B7 Alt+H stops");

  struct Case {
    SumsProgress p;
    const char* line;
  };
  constexpr auto most = std::numeric_limits<std::uint64_t>::max();
  // The share is rounded down, so 299 of 300 is 99 % and 100 % appears only when done equals the
  // total. A single file gets no "(1 of 1)", and a total of zero gives 0 % instead of a division
  // by zero.
  const Case cases[] = {
      {progress("a.iso", 0, 1, 50, 200), "Make checksums: a.iso, 25 % \u00B7 Alt+H stops"},
      {progress("b.iso", 1, 3, 299, 300), "Make checksums: b.iso (2 of 3), 99 % \u00B7 Alt+H stops"},
      {progress("c.iso", 2, 3, 300, 300), "Make checksums: c.iso (3 of 3), 100 % \u00B7 Alt+H stops"},
      {progress("empty", 0, 2, 0, 0), "Make checksums: empty (1 of 2), 0 % \u00B7 Alt+H stops"},
      // 100 × done does not fit in 64 bits: the share is still right.
      {progress("huge", 0, 1, most / 2, most), "Make checksums: huge, 49 % \u00B7 Alt+H stops"},
  };
  for (const Case& c : cases) {
    send(c.p);
    EXPECT_EQ(app.input().status_line, c.line);
  }

  // Another command's text stays; once it is gone the progress comes back.
  app.input().status_line = "Refreshed";
  send(progress("d.iso", 0, 1, 1, 2));
  EXPECT_EQ(app.input().status_line, "Refreshed");
  app.input().status_line.reset();
  // No event is sent here: the job has remembered d.iso at 1 of 2, and a plain pump writes it
  // again once the line is free.
  app.jobs().pump(app);
  EXPECT_EQ(app.input().status_line, "Make checksums: d.iso, 50 % \u00B7 Alt+H stops");

  // A request alone does not end the job: its last progress stays, with the key hint replaced,
  // until a final event comes.
  job.request_stop();
  app.jobs().pump(app);
  EXPECT_EQ(app.input().status_line, "Make checksums: d.iso, 50 % \u00B7 Stopping…");
}

// A check and a join stop on the key of make_checksums, which does stop
// them; a split on its own.
TEST_F(SumsResultsTest, EveryJobOfTheKindNamesAKeyThatStopsIt) {
  const std::pair<Action, const char*> cases[] = {
      {Action::VerifyChecksums, "Verify checksums: , 0 % \u00B7 Alt+H stops"},
      {Action::JoinParts, "Join parts: , 0 % \u00B7 Alt+H stops"},
  };
  for (const auto& [action, line] : cases) {
    // These jobs never get a final event and would stay in the shared app, so each case has an app
    // of its own.
    App fresh;
    SumsJobInfo info;
    info.action = action;
    ChecksumJob& job = fresh.jobs().add(std::make_unique<ChecksumJob>(info));
    // Held in a local until the pump is over; were it dropped at once, the job would be taken for
    // one whose thread has ended.
    Sender<ChecksumEvent> tx = job.open();
    fresh.jobs().pump(fresh);
    EXPECT_EQ(fresh.input().status_line, line);
  }
  running(Action::SplitFile, Action::SplitFile);
  app.jobs().pump(app);
  EXPECT_EQ(app.input().status_line, "Split file: , 0 % \u00B7 Alt+X stops");
}

TEST_F(SumsResultsTest, AStopActionWithoutAKeyIsReachedThroughTheMenu) {
  // With no key of its own the action is named by the menu key and its menu title; with the menu
  // key gone too, only the part from the arrow on is left.
  app.looks().config.keys[Action::MakeChecksums] = {};
  EXPECT_EQ(sums_stop_key_text(app, Action::MakeChecksums), "F9 \u2192 Make checksums");
  app.looks().config.keys[Action::Menu] = {};
  EXPECT_EQ(sums_stop_key_text(app, Action::MakeChecksums), " \u2192 Make checksums");
  // The first key listed is not the one shown: the text passes over "ctrl+." and names the second.
  app.looks().config.keys[Action::MakeChecksums] = {"ctrl+.", "alt+h"};
  EXPECT_EQ(sums_stop_key_text(app, Action::MakeChecksums), "Alt+H");
}

TEST_F(SumsResultsTest, TheFinalEventFreesTheKindAndSaysHowItEnded) {
  const fs::path l = root / "left";
  struct Case {
    Action action;
    ChecksumEvent final_event;
    const char* status;         // none: cleared
    const char* message_title;  // none: no message
  };
  Error taken = Error::message("split.taken", {{"name", "x.003"}});
  // A stop arrives as an error yet ends in the status line, whereas other errors open a message. A
  // mismatch is a completed join, but it opens a message too, under the action's own title.
  const Case cases[] = {
      {Action::MakeChecksums, SumsMade{MadeChecksumList{l / "SHA256SUMS", 3}},
       "Wrote SHA256SUMS: the checksums of 3 files", nullptr},
      {Action::MakeChecksums, SumsMade{MadeChecksumList{l / "B3SUMS-2", 1}}, "Wrote B3SUMS-2: the checksum of 1 file",
       nullptr},
      {Action::MakeChecksums, SumsMade{checksums_stopped_error()}, "Stopped; nothing was written", nullptr},
      {Action::MakeChecksums, SumsMade{Error::os(EACCES, "a.txt")}, nullptr, "Could not make the checksums"},
      {Action::VerifyChecksums, SumsVerified{Error::os(ENOENT, "SHA256SUMS")}, nullptr, "Could not check the list"},
      {Action::SplitFile, SplitDone{SplitResult{{l / "x.001", l / "x.002"}, l / "x.sha256"}},
       "Split into 2 parts, with x.sha256", nullptr},
      {Action::SplitFile, SplitDone{split_stopped_error()}, "Stopped; nothing half made was left", nullptr},
      {Action::SplitFile, SplitDone{taken}, nullptr, "Could not split the file"},
      {Action::JoinParts, JoinDone{JoinResult{l / "x", JoinCheck::Matches}}, "Joined into x: it matches its checksum",
       nullptr},
      {Action::JoinParts, JoinDone{JoinResult{l / "x", JoinCheck::NoChecksum}}, "Joined into x", nullptr},
      {Action::JoinParts, JoinDone{JoinResult{l / "x", JoinCheck::Mismatch}}, nullptr, "Join parts"},
      {Action::JoinParts, JoinDone{split_stopped_error()}, "Stopped; nothing half made was left", nullptr},
      {Action::JoinParts, JoinDone{taken}, nullptr, "Could not join the parts"},
  };
  for (const Case& c : cases) {
    app.screens().modal.reset();
    // A final event replaces or clears even another command's text, unlike progress, which leaves
    // it alone. Resetting the modal above keeps a message of the previous case from passing for
    // this one's.
    app.input().status_line = "before";
    running(c.action);
    send(c.final_event);
    EXPECT_EQ(app.jobs().find<ChecksumJob>(), nullptr);
    if (c.status)
      EXPECT_EQ(app.input().status_line, c.status);
    else
      EXPECT_FALSE(app.input().status_line) << *app.input().status_line;
    if (c.message_title) {
      ASSERT_NE(message(), nullptr) << c.message_title;
      EXPECT_EQ(message()->title, c.message_title);
    } else {
      EXPECT_FALSE(app.screens().modal) << c.status;
    }
  }
  // The mismatch is a warning naming the checksum file; a refusal is shown
  // in its own words.
  running(Action::JoinParts);
  // The result carries only the joined file's path; the checksum name in the text, x.sha256,
  // follows from it.
  send(JoinDone{JoinResult{l / "x", JoinCheck::Mismatch}});
  ASSERT_NE(message(), nullptr);
  EXPECT_EQ(message()->text,
            "x was joined, but it does not match its checksum in x.sha256: a part is damaged or missing.");
  running(Action::SplitFile);
  send(SplitDone{taken});
  ASSERT_NE(message(), nullptr);
  EXPECT_EQ(message()->text, "x.003 is there already: nothing is written over");
}

// Sends a finished list check through a verify job, to examine the report's text and the marks it
// leaves in the panels.
class CheckReportTest : public SumsResultsTest {
 protected:
  // Only an unread row carries a reason, which the report prints after "not read:".
  static CheckedEntry row(const fs::path& folder, std::string name, CheckOutcome::Kind kind) {
    CheckedEntry r{name, folder / name, {kind, std::nullopt}};
    if (kind == CheckOutcome::Kind::NotRead) r.outcome.reason = Error::message("sums.link");
    return r;
  }
  void show(ListCheck check) {
    running(Action::VerifyChecksums);
    send(SumsVerified{std::move(check)});
  }
};

TEST_F(CheckReportTest, ChangedAndUnreadEntriesAreMarkedInEveryPanelShowingTheFolder) {
  const fs::path l = root / "left";
  for (Panel& p : app.panels()) {
    p.path = l;
    p.entries = {up(l), file(l, "a.txt"), file(l, "b.txt"), dir(l, "photos"), file(l, "c.txt"), file(l, "d.txt")};
    // c.txt is not in the list, so its mark must be gone afterwards: the check replaces the marks
    // instead of adding to them.
    p.marks = {(l / "c.txt").string()};
    p.marked_size = 1;
  }
  ListCheck check;
  check.list = l / "SHA256SUMS";
  // The unread file two levels down marks the panel's entry photos, the folder that holds it.
  // d.txt is missing, which marks nothing although the panel still lists it, and ../x has no path
  // to mark but counts among the 2 not read.
  check.rows = {row(l, "a.txt", CheckOutcome::Kind::Ok), row(l, "b.txt", CheckOutcome::Kind::Changed),
                row(l, "photos/2024/x.jpg", CheckOutcome::Kind::NotRead),
                row(l, "d.txt", CheckOutcome::Kind::Missing),
                CheckedEntry{"../x", std::nullopt, CheckOutcome::not_read(Error::message("sums.outside"))}};
  show(check);

  for (const Panel& p : app.panels()) {
    EXPECT_EQ(p.marks, (std::set<std::string>{(l / "b.txt").string(), (l / "photos").string()}));
    EXPECT_EQ(p.marked_size, 1u);  // b.txt; a folder without a measured size counts nothing
  }
  ASSERT_NE(message(), nullptr);
  EXPECT_EQ(message()->title, "Checksums in SHA256SUMS");
  // The OK row appears only in the count, not among the lines below.
  EXPECT_EQ(message()->text,
            "OK: 1, changed: 1, missing: 1, not read: 2\n"
            "The entries that hold a changed or unread file are marked.\n\n"
            "b.txt: changed\n"
            "photos/2024/x.jpg: not read: a link, not followed\n"
            "d.txt: missing\n"
            "../x: not read: outside the list's folder, not read");
  EXPECT_FALSE(app.input().status_line);
}

TEST_F(CheckReportTest, AReportShowsThirtyLinesAndCountsTheRest) {
  const fs::path l = root / "left";
  app.panels()[1].path = root / "right";
  app.panels()[1].entries = {file(root / "right", "f0")};
  app.panels()[1].marks = {(root / "right" / "f0").string()};
  ListCheck check;
  check.list = l / "B3SUMS";
  // Rows f0 to f4 are OK, leaving 35 changed ones from f5 to f39. Thirty lines reach f34, and the
  // other 5 are only counted.
  for (int i = 0; i < 40; ++i)
    check.rows.push_back(row(l, "f" + std::to_string(i), i < 5 ? CheckOutcome::Kind::Ok : CheckOutcome::Kind::Changed));
  // A stopped check still reports the rows it has; the first line just gains the note after the
  // counts.
  check.stopped = true;
  show(check);
  ASSERT_NE(message(), nullptr);
  const std::string& text = message()->text;
  EXPECT_TRUE(text.starts_with("OK: 5, changed: 35 \u00B7 Stopped; nothing was written\n"
                               "The entries that hold a changed or unread file are marked.\n\nf5: changed\n"))
      << text;
  EXPECT_NE(text.find("\nf34: changed\n\u2026 and 5 more"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\u2026 and 5 more")) << text;
  EXPECT_EQ(text.find("f35"), std::string::npos);
  // The panel showing another folder keeps its marks.
  EXPECT_EQ(app.panels()[1].marks.size(), 1u);
}

TEST_F(CheckReportTest, AllOkStillOpensTheReport) {
  const fs::path l = root / "left";
  app.panels()[0].entries = {file(l, "a")};
  app.panels()[0].marks = {(l / "a").string()};
  ListCheck check;
  check.list = l / "SHA512SUMS";
  check.rows = {row(l, "a", CheckOutcome::Kind::Ok), row(l, "b", CheckOutcome::Kind::Ok)};
  show(check);
  ASSERT_NE(message(), nullptr);
  // Counts of zero are left out, and with nothing changed or unread the sentence about marks is
  // missing too.
  EXPECT_EQ(message()->text, "OK: 2");
  EXPECT_TRUE(app.panels()[0].marks.empty());  // the list's folder starts its marks afresh
}

TEST_F(SumsResultsTest, AJobWhoseThreadEndsWithoutItsFinalEventFreesTheKind) {
  running(Action::SplitFile, Action::SplitFile);
  send(progress("x", 0, 4, 3, 10));
  // Assigning an empty sender destroys the old one and closes the channel, which the next pump
  // notices.
  sender = Sender<ChecksumEvent>();  // the thread is gone
  app.jobs().pump(app);
  EXPECT_EQ(app.jobs().find<ChecksumJob>(), nullptr);
  EXPECT_EQ(app.input().status_line, "Split file: stopped before it was done");
}

}  // namespace
}  // namespace quendral::testing_commands

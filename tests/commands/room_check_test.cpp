#include "app/commands/room_check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/commands/file_operation_start.h"
#include "app/commands/job_results.h"
#include "app/commands/key_entry.h"
#include "app/dialogs/confirmation.h"
#include "app/dialogs/prompt.h"
#include "commands_fixture.h"

namespace quendral::testing_commands {
namespace {

KeyChord key_named(ChordKey::Kind k) { return KeyChord{ChordKey::named(k), false, false, false}; }

// A copy of a folder into a zip, as the user asks for it: the left panel's
// folder "docs" onto the right panel, which shows the inside of "x.zip".
// Job bodies wait until the test runs them, so what the run loop does
// meanwhile shows; the file operations that would start are recorded.
class RoomCheckTest : public CommandsTest {
 protected:
  // A started operation stays running: its sender is kept.
  RoomCheckTest()
      : CommandsTest(AppServices{.file_op_runner = [this](Sender<FileOpEvent> tx, FileOpRequest req) {
          running.push_back(std::move(tx));
          started.push_back(std::move(req));
        }, .file_kind_views = nullptr, .follow_config = {}, .engine_test = {}, .calendar_now = {}}) {}
  void SetUp() override {
    CommandsTest::SetUp();
    app.jobs().set_launcher([this](std::function<void()> body) { held.push_back(std::move(body)); });
    touch(root / "right" / "x.zip", "the archive itself is not read");
    touch(root / "left" / "docs" / "a.txt");
    app.panels()[0].entries = {dir(root / "left", "docs")};
    app.panels()[0].cursor = 0;
    app.panels()[1].path = root / "right" / "x.zip";
  }

  // F5 and Enter on the offered target.
  void copy_into_the_zip() {
    run_action(app, Action::Copy);
    ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::Prompt>());
    route_dialog_key(app, key_named(ChordKey::Kind::Enter));
  }
  // The held job threads run to their end and the pump takes what they
  // sent, until no job it started is left waiting.
  void run_held_jobs() {
    for (int round = 0; round < 10 && !held.empty(); ++round) {
      std::vector<std::function<void()>> bodies = std::move(held);
      held.clear();
      for (auto& body : bodies) body();
      app.jobs().pump(app);
    }
  }
  std::string status() const { return app.input().status_line.value_or(""); }

  std::vector<std::function<void()>> held;
  std::vector<FileOpRequest> started;
  std::vector<Sender<FileOpEvent>> running;
};

TEST_F(RoomCheckTest, TheDialogClosesAtOnceAndTheCopyFollowsTheCheck) {
  copy_into_the_zip();
  // The walk has not even begun: the dialog is gone, the status line says
  // what runs and how to stop it, and nothing is copied yet.
  EXPECT_FALSE(app.screens().modal);
  ASSERT_NE(app.jobs().find<RoomCheck>(), nullptr);
  EXPECT_EQ(status(), "Checking the room for \"docs\"… \u00B7 Esc stops");
  EXPECT_TRUE(started.empty());

  // A second copy while it runs is not started beside it.
  run_action(app, Action::Copy);
  route_dialog_key(app, key_named(ChordKey::Kind::Enter));
  EXPECT_EQ(status(), "Checking the room for \"docs\"… \u00B7 Esc stops");

  run_held_jobs();
  EXPECT_EQ(app.jobs().find<RoomCheck>(), nullptr);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].kind, FileJobKind::Copy);
  EXPECT_EQ(started[0].items, std::vector<std::filesystem::path>{root / "left" / "docs"});
  EXPECT_EQ(started[0].target, root / "right" / "x.zip");
  EXPECT_FALSE(app.screens().modal);
}

TEST_F(RoomCheckTest, EscStopsTheCheckAndNothingIsCopied) {
  copy_into_the_zip();
  handle_key_event(app, key_named(ChordKey::Kind::Esc));
  EXPECT_EQ(status(), "Checking the room for \"docs\"… \u00B7 Stopping…");
  run_held_jobs();
  EXPECT_EQ(app.jobs().find<RoomCheck>(), nullptr);
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(status(), "The room check was stopped; nothing was written");
}

// A small folder's walk may end before the Esc is read: the answer that
// waits for the run loop then says nothing of the stop, which still holds.
TEST_F(RoomCheckTest, EscAfterTheWalkEndedButBeforeItsAnswerStillStops) {
  copy_into_the_zip();
  std::vector<std::function<void()>> bodies = std::move(held);
  held.clear();
  for (auto& body : bodies) body();
  handle_key_event(app, key_named(ChordKey::Kind::Esc));
  EXPECT_EQ(status(), "Checking the room for \"docs\"… \u00B7 Stopping…");
  run_held_jobs();
  app.jobs().pump(app);
  EXPECT_EQ(app.jobs().find<RoomCheck>(), nullptr);
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(status(), "The room check was stopped; nothing was written");
}

TEST_F(RoomCheckTest, ShortRoomIsAskedAboutBeforeTheCopyStarts) {
  // A sparse file larger than any disk this runs on.
  const std::filesystem::path huge = root / "left" / "docs" / "huge.img";
  const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const bool sized = ::ftruncate(fd, static_cast<off_t>(15ull << 40)) == 0;
  ::close(fd);
  if (!sized) GTEST_SKIP() << "no sparse file of 15 TiB here";

  copy_into_the_zip();
  EXPECT_FALSE(app.screens().modal);
  run_held_jobs();
  EXPECT_TRUE(started.empty());
  ASSERT_TRUE(app.screens().modal);
  auto* question = app.screens().modal->as<modal::Confirmation>();
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(question->text.starts_with("Space may be short:")) << question->text;
  EXPECT_EQ(status(), "");  // the check's line went with it

  route_dialog_key(app, key_named(ChordKey::Kind::Enter));
  EXPECT_FALSE(app.screens().modal);
  run_held_jobs();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].target, root / "right" / "x.zip");
}

}  // namespace
}  // namespace quendral::testing_commands

#include "app/shell/join_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/shell/app.h"
#include "tests/platform/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScratchDir;

class JoinDialogTest : public ::testing::Test {
 protected:
  void touch(const std::string& name) { std::ofstream(dir / name) << "x"; }
  const modal::Menu* menu() const { return app.modal ? app.modal->as<modal::Menu>() : nullptr; }
  ScratchDir dir;
  App app;
};

// Opened on a later part, the dialog joins the whole set from its first part.
TEST_F(JoinDialogTest, OffersToJoinEveryPartOfTheSet) {
  for (const char* name : {"disk.img.003", "disk.img.001", "disk.img.002", "disk.img.txt", "disk.imgx.004", "other.001",
                           "disk.img.005"})
    touch(name);

  split_join_dialog(app, dir / "disk.img.002");
  ASSERT_NE(menu(), nullptr);
  EXPECT_EQ(menu()->title, "Join parts");
  EXPECT_EQ(menu()->feature, "split_and_join");
  EXPECT_TRUE(menu()->hot_keys);
  EXPECT_EQ(menu()->filter, "");
  ASSERT_EQ(menu()->entries.size(), 1u);
  const modal::MenuEntry& item = menu()->entries[0];
  EXPECT_EQ(item.key, "1");
  EXPECT_EQ(item.label, "Join 3 parts into disk.img");
  const auto* join = std::get_if<modal::choose::JoinParts>(&item.action);
  ASSERT_NE(join, nullptr);
  EXPECT_EQ(join->first_part, dir / "disk.img.001");
  EXPECT_FALSE(join->replace);
}

TEST_F(JoinDialogTest, AnExistingJoinedFileIsOfferedForReplacement) {
  touch("disk.img.001");
  fs::create_symlink(dir / "nowhere", dir / "disk.img");  // a link there counts, even a broken one
  split_join_dialog(app, dir / "disk.img.001");
  ASSERT_NE(menu(), nullptr);
  EXPECT_EQ(menu()->entries.at(0).label, "Replace disk.img with the joined parts");
  EXPECT_TRUE(std::get<modal::choose::JoinParts>(menu()->entries.at(0).action).replace);
}

TEST_F(JoinDialogTest, ALonePartIsCountedInTheSingular) {
  touch("a.bin.001");
  split_join_dialog(app, dir / "a.bin.001");
  ASSERT_NE(menu(), nullptr);
  EXPECT_EQ(menu()->entries.at(0).label, "Join 1 part into a.bin");
}

TEST_F(JoinDialogTest, APathThatIsNoPartOpensNothing) {
  app.modal = message_dialog("kept", "");
  split_join_dialog(app, dir / "plain.txt");
  ASSERT_TRUE(app.modal && app.modal->is<modal::Message>());
  EXPECT_FALSE(app.status_line);
}

// A check that runs until it is asked to stop, then reports.
void check_until_stopped(Sender<ChecksumEvent> events, fs::path list, StopFlag stop) {
  events.send(ChecksumEvent{SumsProgress{list.filename().string(), 0, 1, 0, 0}});
  while (!stop.requested()) std::this_thread::sleep_for(5ms);
  events.send(ChecksumEvent{SumsVerified{VerifyReport{{}, true, list}}});
}

TEST_F(JoinDialogTest, OneChecksumJobAtATime) {
  start_checksum_check(app, dir / "SHA256SUMS", check_until_stopped);
  ASSERT_TRUE(app.checksum_job.busy());
  EXPECT_EQ(app.checksum_job.info.action, Action::VerifyChecksums);
  EXPECT_FALSE(app.status_line);

  // A second start is refused and leaves the running job alone.
  app.checksum_job.info.last_text = "running";
  start_checksum_check(app, dir / "B3SUMS", check_until_stopped);
  EXPECT_EQ(app.status_line, "Checksums are being made or checked already");
  EXPECT_EQ(app.checksum_job.info.last_text, "running");
  EXPECT_FALSE(app.checksum_job.stop_requested());

  // The job got its flag: a stop ends it with its final event.
  ASSERT_TRUE(app.checksum_job.request_stop());
  std::optional<ChecksumEvent> last;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (app.checksum_job.busy() && std::chrono::steady_clock::now() < deadline) {
    if (auto e = app.checksum_job.poll()) last = std::move(e);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(app.checksum_job.busy());
  ASSERT_TRUE(last && std::holds_alternative<SumsVerified>(*last));
  EXPECT_EQ(std::get<VerifyReport>(std::get<SumsVerified>(*last).result).list, dir / "SHA256SUMS");

  // With the slot free the next check starts.
  app.status_line.reset();
  start_checksum_check(app, dir / "B3SUMS", check_until_stopped);
  EXPECT_TRUE(app.checksum_job.busy());
  EXPECT_FALSE(app.status_line);
  app.checksum_job.request_stop();
}

TEST_F(JoinDialogTest, AChecksumCheckIsRefusedWhileASplitRuns) {
  auto [sender, receiver] = make_channel<ChecksumEvent>();
  SumsJobInfo split;
  split.action = Action::SplitFile;
  app.checksum_job.fill(std::move(receiver), StopFlag{}, split);
  start_checksum_check(app, dir / "SHA256SUMS");
  EXPECT_EQ(app.status_line, "Checksums are being made or checked already");
  EXPECT_EQ(app.checksum_job.info.action, Action::SplitFile);
}

}  // namespace
}  // namespace quendral

#include "app/shell/job_pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/shell/app.h"
#include "core/i18n/language.h"
#include "tests/platform/scratch.h"

namespace quendral {
namespace {

std::shared_ptr<const vcs::WorkTreeStatus> status_of_tree(const std::filesystem::path& root) {
  vcs::WorkTreeStatus status;
  status.root = root;
  return std::make_shared<const vcs::WorkTreeStatus>(std::move(status));
}

using namespace std::chrono_literals;

struct Recorded {
  std::vector<FileOpEvent> file_ops;
  std::vector<PropertiesEvent> properties;
};

JobResultHandlers recording(Recorded& seen) {
  JobResultHandlers h;
  h.file_op = [&seen](App&, FileOpEvent e) { seen.file_ops.push_back(std::move(e)); };
  h.properties = [&seen](App& app, PropertiesEvent e) {
    // A handler may start the next job of its kind at once.
    EXPECT_FALSE(app.properties_job.busy());
    seen.properties.push_back(std::move(e));
  };
  return h;
}

TEST(JobPump, OneEventPerPassAndTheFinalOneEmptiesTheSlot) {
  App app;
  Recorded seen;
  const JobResultHandlers handlers = recording(seen);
  std::uint8_t helper_state = 0;

  auto [tx, rx] = make_channel<FileOpEvent>();
  StopFlag flag;
  app.file_op_job.fill(std::move(rx), flag);
  tx.send(FileOpProgress{0});
  tx.send(FileOpDone{});

  pump_job_results(app, helper_state, handlers);
  ASSERT_EQ(seen.file_ops.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<FileOpProgress>(seen.file_ops[0]));
  EXPECT_TRUE(app.file_op_job.busy());
  EXPECT_TRUE(app.writing_job_running());

  pump_job_results(app, helper_state, handlers);
  ASSERT_EQ(seen.file_ops.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<FileOpDone>(seen.file_ops[1]));
  EXPECT_FALSE(app.file_op_job.busy());
  EXPECT_FALSE(app.writing_job_running());

  pump_job_results(app, helper_state, handlers);  // nothing more arrives
  EXPECT_EQ(seen.file_ops.size(), 2u);

  auto [ptx, prx] = make_channel<PropertiesEvent>();
  app.properties_job.fill(std::move(prx));
  ptx.send(PropertiesEvent{std::string("failed")});
  pump_job_results(app, helper_state, handlers);
  EXPECT_EQ(seen.properties.size(), 1u);
  EXPECT_FALSE(app.properties_job.busy());
}

TEST(JobPump, AWholeSlotStepServesTheFileOperationSlotInsteadOfSingleEvents) {
  App app;
  Recorded seen;
  JobResultHandlers handlers = recording(seen);
  std::vector<std::size_t> waiting;  // events still in the channel at each call
  handlers.file_op_slot = [&](App& a) {
    std::size_t n = 0;
    FileOpEvent e;
    while (a.file_op_job.receiver->try_recv(e) == RecvStatus::Value) ++n;
    waiting.push_back(n);
    a.file_op_job.clear();
  };
  std::uint8_t helper_state = 0;
  auto [tx, rx] = make_channel<FileOpEvent>();
  app.file_op_job.fill(std::move(rx), StopFlag());
  tx.send(FileOpProgress{0});
  tx.send(FileOpDone{});
  pump_job_results(app, helper_state, handlers);
  EXPECT_EQ(waiting, std::vector<std::size_t>{2});
  EXPECT_TRUE(seen.file_ops.empty());
  EXPECT_FALSE(app.file_op_job.busy());
}

TEST(JobPump, AChannelClosedWithoutAFinalEventKeepsTheKindBusy) {
  App app;
  Recorded seen;
  const JobResultHandlers handlers = recording(seen);
  std::uint8_t helper_state = 0;
  {
    auto [tx, rx] = make_channel<FileOpEvent>();
    app.file_op_job.fill(std::move(rx));
    tx.send(FileOpProgress{3});
  }  // the job's thread ended without its final event
  for (int i = 0; i < 3; ++i) pump_job_results(app, helper_state, handlers);
  EXPECT_EQ(seen.file_ops.size(), 1u);
  EXPECT_TRUE(app.file_op_job.busy());
  EXPECT_TRUE(app.file_op_job.orphaned());
  // Quitting keeps waiting for such a kind until a second quit empties it.
  EXPECT_TRUE(app.writing_job_running());
}

// The program's own handlers hand the file-operation slot to the result
// step of the commands: the busy text gives way to the result text, and a
// job that vanished without its final event frees its slot.
TEST(JobPump, ProgramHandlersServeTheFileOperationSlot) {
  set_language("en-GB");
  testing::ScratchDir scratch;
  App app;
  app.listing_wait = 2s;
  app.panels[0].path = scratch.path();
  app.panels[1].path = scratch.path();
  std::uint8_t helper_state = 0;
  const JobResultHandlers handlers = default_job_result_handlers();

  {
    auto [tx, rx] = make_channel<FileOpEvent>();
    FileJobInfo info;
    info.sources = {scratch.path() / "a", scratch.path() / "b", scratch.path() / "c"};
    info.destination = scratch.path();
    info.progress_text = "Working on 3 items\u2026";
    app.file_op_job.fill(std::move(rx), StopFlag{}, std::move(info));
    tx.send(FileOpProgress{0});
    tx.send(FileOpProgress{1});
    pump_job_results(app, helper_state, handlers);
    EXPECT_EQ(app.status_line, "Working on \"b\"\u2026 (2/3) \u00B7 Esc stops");
    tx.send(FileOpDone{});
    pump_job_results(app, helper_state, handlers);
    EXPECT_FALSE(app.file_op_job.busy());
    ASSERT_TRUE(app.status_line);
    EXPECT_EQ(*app.status_line, "Copied 3 items");
  }

  {
    auto [tx, rx] = make_channel<MediaEvent>();
    app.media_job.fill(std::move(rx), StopFlag{});
  }  // the sender is gone without a final event
  app.status_line.reset();
  pump_job_results(app, helper_state, handlers);
  EXPECT_FALSE(app.media_job.busy());
  ASSERT_TRUE(app.status_line);
  EXPECT_NE(app.status_line->find("stopped before it was done"), std::string::npos) << *app.status_line;
}

TEST(JobPump, DrainsTheLongLivedChannels) {
  App app;
  std::uint8_t helper_state = 0;
  app.panels[0].path = "/data";
  app.panels[1].path = "/other";

  app.folder_size_sender.send(FolderSizeEvent{"/data", "/data/a", 10});
  app.folder_size_sender.send(FolderSizeEvent{"/data", "/data/b", 20});
  app.folder_size_sender.send(FolderSizeEvent{"/gone", "/gone/c", 30});

  app.panels[1].vcs_status_line = VcsStatusLine{"/other", std::nullopt};
  app.panel_info_sender.send(PanelInfoEvent{"/other", status_of_tree("/other")});
  app.panel_info_sender.send(PanelInfoEvent{"/other", std::optional<std::string>("pkg")});
  app.panel_info_sender.send(PanelInfoEvent{"/gone", std::optional<std::string>("dropped")});
  app.hint_dirty = false;

  pump_job_results(app, helper_state, default_job_result_handlers());
  EXPECT_EQ(app.panels[0].folder_sizes.size(), 2u);
  EXPECT_EQ(app.panels[0].folder_sizes.at("/data/b"), 20u);
  EXPECT_TRUE(app.panels[1].folder_sizes.empty());
  ASSERT_TRUE(app.panels[1].vcs);
  EXPECT_EQ(app.panels[1].vcs->root, "/other");
  EXPECT_FALSE(app.panels[1].vcs_status_line.has_value());  // asked for the root that changed
  EXPECT_EQ(app.panels[1].package, "pkg");
  EXPECT_FALSE(app.panels[0].package.has_value());
  EXPECT_TRUE(app.hint_dirty);
}

TEST(JobPump, ListingResultsAndPendingDialogs) {
  App app;
  std::uint8_t helper_state = 0;
  app.panels[0].path = "/data";
  PanelEntry e;
  e.name = "x";
  e.place = "/data/x";
  app.listing_sender.send(ListingResult{"/data", std::nullopt, std::vector<PanelEntry>{e}});
  app.pending_dialogs.push(message_dialog("a", "first"));
  app.pending_dialogs.push(message_dialog("b", "second"));

  pump_job_results(app, helper_state, default_job_result_handlers());
  ASSERT_EQ(app.panels[0].entries.size(), 1u);
  EXPECT_EQ(app.panels[0].entries[0].name, "x");
  ASSERT_TRUE(app.modal.has_value());
  EXPECT_EQ(app.modal->as<modal::Message>()->text, "first");
  pump_job_results(app, helper_state, default_job_result_handlers());
  EXPECT_EQ(app.modal->as<modal::Message>()->text, "first");  // waits until the slot is free
  app.modal.reset();
  pump_job_results(app, helper_state, default_job_result_handlers());
  EXPECT_EQ(app.modal->as<modal::Message>()->text, "second");
}

TEST(JobPump, AChangedFolderIsRelistedOnceTheChangesSettle) {
  testing::ScratchDir scratch;
  App app;
  std::uint8_t helper_state = 0;
  app.listing_wait = 5s;
  app.panels[0].path = scratch.path();
  app.panels[1].path = "/";
  auto [tx, rx] = make_channel<FolderChangeEvent>();
  app.folder_changes = std::move(rx);
  auto watcher = watch_folders(tx);
  ASSERT_TRUE(watcher.ok());
  app.folder_watch.watcher = std::move(watcher).value();

  pump_job_results(app, helper_state, default_job_result_handlers());
  EXPECT_EQ(app.folder_watch.watched.size(), 2u);

  std::ofstream(scratch.path() / "new.txt") << "x";
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  bool listed = false;
  while (!listed && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(30ms);
    pump_job_results(app, helper_state, default_job_result_handlers());
    for (const PanelEntry& entry : app.panels[0].entries) listed = listed || entry.name == "new.txt";
  }
  EXPECT_TRUE(listed);

  // The watch set follows the panel.
  app.panels[0].path = "/";
  pump_job_results(app, helper_state, default_job_result_handlers());
  EXPECT_EQ(app.folder_watch.watched, std::vector<std::filesystem::path>{"/"});
}

TEST(JobPump, TheWatchSetFollowsThePanelsAndTheirRepositories) {
  testing::ScratchDir scratch;
  using Paths = std::vector<std::filesystem::path>;
  const std::filesystem::path repo = scratch.path() / "repo";
  const std::filesystem::path sub = repo / "sub";
  const std::filesystem::path other = scratch.path() / "other";
  std::filesystem::create_directories(repo / ".git");
  std::filesystem::create_directories(sub);
  std::filesystem::create_directories(other);
  App app;
  app.panels[0].path = sub;
  app.panels[1].path = other;
  auto [tx, rx] = make_channel<FolderChangeEvent>();
  app.folder_changes = std::move(rx);
  auto watcher = watch_folders(tx);
  ASSERT_TRUE(watcher.ok());
  app.folder_watch.watcher = std::move(watcher).value();
  // The watcher keeps the folders in the order it was given them.
  auto sorted = [](Paths p) {
    std::sort(p.begin(), p.end());
    return p;
  };
  auto pass = [&] {
    pump_folder_watch(app);
    EXPECT_EQ(sorted(app.folder_watch.watcher->watched()), sorted(app.folder_watch.watched));
    return app.folder_watch.watched;
  };

  EXPECT_EQ(pass(), (Paths{sub, other}));
  EXPECT_EQ(pass(), (Paths{sub, other}));
  app.panels[0].vcs = status_of_tree(repo);
  EXPECT_EQ(pass(), (Paths{sub, other, repo / ".git"}));
  // A marker that appears while the repository is known is watched from
  // the next pass on, though none of the watched folders saw it come.
  std::filesystem::create_directories(repo / ".hg" / "store");
  EXPECT_EQ(pass(), (Paths{sub, other, repo / ".git", repo / ".hg/store"}));
  app.panels[0].vcs.reset();
  EXPECT_EQ(pass(), (Paths{sub, other}));
  app.panels[1].path = sub;
  EXPECT_EQ(pass(), (Paths{sub}));
  app.panels[0].path = other;
  EXPECT_EQ(pass(), (Paths{other, sub}));
}

}  // namespace
}  // namespace quendral

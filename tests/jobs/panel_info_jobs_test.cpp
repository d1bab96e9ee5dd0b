#include "app/shell/panel_info_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/shell/app.h"
#include "app/shell/job_pump.h"
#include "app/shell/panels.h"
#include "core/config/glyphs.h"
#include "core/i18n/language.h"
#include "core/vcs/detect_vcs.h"
#include "tests/vcs/git_fixture.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using testing::GitRepo;

// The next event a job sent, waiting up to ten seconds.
std::optional<PanelInfoEvent> next_event(Receiver<PanelInfoEvent>& events) {
  PanelInfoEvent event;
  if (events.recv_for(event, 10s) != RecvStatus::Value) return std::nullopt;
  return event;
}

bool in_flight(const std::filesystem::path& folder) {
  auto table = vcs_jobs_in_flight();
  std::lock_guard lock(table->lock);
  return table->again.count(folder) != 0;
}

TEST(PanelInfoJobs, BothPanelsOnOneWorkTreeGetOneStatusWithItsMarks) {
  GitRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit("first");
  repo.write("a.txt", "two\n");
  repo.write("new.txt", "x\n");
  App app;
  app.panels()[0].path = repo.root();
  app.panels()[1].path = repo.root();
  start_panel_info_jobs(app, {0, 1});

  // The pump hands the status to both panels.
  std::uint8_t helper_state = 0;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while ((!app.panels()[0].vcs || !app.panels()[1].vcs) && std::chrono::steady_clock::now() < deadline) {
    pump_job_results(app, helper_state);
    std::this_thread::sleep_for(5ms);
  }
  const auto& status = app.panels()[0].vcs;
  ASSERT_TRUE(status);
  EXPECT_EQ(status, app.panels()[1].vcs);  // one status, shared
  EXPECT_EQ(status->paths.at((repo.root() / "a.txt").string()).state, vcs::PathStateKind::Modified);
  EXPECT_EQ(status->paths.at((repo.root() / "new.txt").string()).state, vcs::PathStateKind::Untracked);
  while (in_flight(repo.root()) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(in_flight(repo.root()));
}

TEST(PanelInfoJobs, RequestsDuringARunCostOneMorePass) {
  GitRepo repo;
  App app;
  auto table = vcs_jobs_in_flight();
  // A run under way: further requests only set its flag.
  {
    std::lock_guard lock(table->lock);
    table->again[repo.root()] = false;
  }
  app.panels()[0].path = repo.root();
  app.panels()[1].path = repo.root();
  for (int i = 0; i < 3; ++i) start_panel_info_jobs(app, {0, 1});
  {
    std::lock_guard lock(table->lock);
    EXPECT_TRUE(table->again.at(repo.root()));
  }

  // The running job finds the flag at the end of its pass: one more pass.
  auto [sender, events] = make_channel<PanelInfoEvent>();
  panel_vcs_info_job(sender, repo.root(), table, false);
  int passes = 0;
  PanelInfoEvent event;
  while (events.try_recv(event) == RecvStatus::Value) ++passes;
  EXPECT_EQ(passes, 2);
  EXPECT_FALSE(in_flight(repo.root()));
}

TEST(PanelInfoJobs, StatusLineFactsLeaveOutTheLabelThePanelShows) {
  set_language("en-GB");
  GitRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit("first");
  auto [sender, events] = make_channel<PanelInfoEvent>();
  auto status = vcs::detect_vcs(repo.root()).status(repo.root());
  ASSERT_TRUE(status);
  auto shared = std::make_shared<const vcs::WorkTreeStatus>(*status);

  auto facts = [&](std::shared_ptr<const vcs::WorkTreeStatus> passed, const std::filesystem::path& target) {
    status_line_facts_job(sender, ascii_glyphs(), target, "/panel", std::move(passed));
    std::optional<PanelInfoEvent> event = next_event(events);
    EXPECT_TRUE(event && event->info.index() == 4u);
    return event ? std::get<4>(event->info).text : std::nullopt;
  };
  std::optional<std::string> on_parent = facts(shared, repo.root());
  std::optional<std::string> on_folder = facts(nullptr, repo.root());
  ASSERT_TRUE(on_parent && on_folder);
  EXPECT_EQ(on_parent->find("main"), std::string::npos) << *on_parent;
  EXPECT_NE(on_parent->find("No upstream"), std::string::npos) << *on_parent;
  EXPECT_LT(on_folder->find("main"), on_folder->find("No upstream")) << *on_folder;
  EXPECT_EQ(facts(nullptr, repo.dir()), std::nullopt);  // no ".git" there
}

}  // namespace
}  // namespace quendral

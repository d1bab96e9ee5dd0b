#include "app/jobs/panel_info_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/shell/app.h"
#include "core/i18n/language.h"
#include "core/vcs/detect_vcs.h"
#include "tests/vcs/git_fixture.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using testing::GitRepo;

// The next panel-information event, waiting up to ten seconds.
std::optional<PanelInfoEvent> next_event(App& app) {
  PanelInfoEvent event;
  if (app.panel_info_results.recv_for(event, 10s) != RecvStatus::Value) return std::nullopt;
  return event;
}

bool in_flight(App& app, const std::filesystem::path& folder) {
  std::lock_guard lock(app.vcs_jobs_in_flight->lock);
  return app.vcs_jobs_in_flight->again.count(folder) != 0;
}

TEST(PanelInfoJobs, BothPanelsOnOneWorkTreeGetOneStatusWithItsMarks) {
  GitRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit("first");
  repo.write("a.txt", "two\n");
  repo.write("new.txt", "x\n");
  App app;
  app.panels[0].path = repo.root();
  app.panels[1].path = repo.root();
  start_panel_info_jobs(app, {0, 1});

  std::optional<PanelInfoEvent> event = next_event(app);
  ASSERT_TRUE(event);
  ASSERT_EQ(event->info.index(), 0u);
  const auto& status = std::get<0>(event->info);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->paths.at((repo.root() / "a.txt").string()).state, vcs::PathStateKind::Modified);
  EXPECT_EQ(status->paths.at((repo.root() / "new.txt").string()).state, vcs::PathStateKind::Untracked);
  // One job for the folder: nothing else comes, and the folder leaves the table.
  PanelInfoEvent more;
  EXPECT_EQ(app.panel_info_results.recv_for(more, 300ms), RecvStatus::Empty);
  EXPECT_FALSE(in_flight(app, repo.root()));
}

TEST(PanelInfoJobs, RequestsDuringARunCostOneMorePass) {
  GitRepo repo;
  App app;
  // A run under way: further requests only set its flag.
  app.vcs_jobs_in_flight->again[repo.root()] = false;
  app.panels[0].path = repo.root();
  for (int i = 0; i < 3; ++i) start_panel_info_jobs(app, {0});
  EXPECT_TRUE(app.vcs_jobs_in_flight->again.at(repo.root()));
  PanelInfoEvent none;
  EXPECT_EQ(app.panel_info_results.recv_for(none, 300ms), RecvStatus::Empty);

  // The running job finds the flag at the end of its pass: one more pass.
  panel_vcs_info_job(app.panel_info_sender, repo.root(), app.vcs_jobs_in_flight);
  int passes = 0;
  while (app.panel_info_results.try_recv(none) == RecvStatus::Value) ++passes;
  EXPECT_EQ(passes, 2);
  EXPECT_FALSE(in_flight(app, repo.root()));
}

TEST(PanelInfoJobs, StatusLineFactsLeaveOutTheLabelThePanelShows) {
  set_language("en-GB");
  GitRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit("first");
  App app;
  auto status = vcs::detect_vcs(repo.root()).status(repo.root());
  ASSERT_TRUE(status);
  auto shared = std::make_shared<const vcs::WorkTreeStatus>(*status);

  auto facts = [&](std::shared_ptr<const vcs::WorkTreeStatus> passed, const std::filesystem::path& target) {
    status_line_facts_job(app.panel_info_sender, app.glyphs, target, "/panel", std::move(passed));
    std::optional<PanelInfoEvent> event = next_event(app);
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

#include "app/shell/job_pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "app/commands/job_results.h"
#include "app/commands/key_entry.h"
#include "app/dialogs/message.h"
#include "app/shell/jobs.h"
#include "app/shell/panel_listing_job.h"
#include "app/shell/app.h"
#include "app/shell/panel_info_jobs.h"
#include "app/shell/panel_job_results.h"
#include "app/shell/folder_watch.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/config/key_map.h"
#include "core/i18n/language.h"
#include "tests/support/scratch.h"
#include "tests/vcs/git_fixture.h"

namespace quendral {
namespace {

std::shared_ptr<const vcs::WorkTreeStatus> status_of_tree(const std::filesystem::path& root) {
  vcs::WorkTreeStatus status;
  status.root = root;
  return std::make_shared<const vcs::WorkTreeStatus>(std::move(status));
}

using namespace std::chrono_literals;

// A job whose body hands its sending end to the test: the registry keeps it
// as a file-operation job keeps its own.
Sender<FileOpEvent> start_file_job(App& app, FileJobInfo info) {
  Sender<FileOpEvent> kept;
  app.jobs().set_launcher([](std::function<void()> body) { body(); });
  app.jobs().start(std::make_unique<FileOperationJob>(std::move(info)),
                   [&kept](Sender<FileOpEvent> sender) { kept = std::move(sender); });
  return kept;
}

// One pass of the pump goes over the job registry: the file operation takes
// every event that came (its progress, then its end), and the slot is free
// for the next operation once its end is applied.
TEST(JobPump, ThePassServesTheJobsInTheRegistry) {
  set_language("en-GB");
  testing::ScratchDir scratch;
  App app;
  app.panels().listing_wait = 2s;
  app.panels()[0].path = scratch.path();
  app.panels()[1].path = scratch.path();
  std::uint8_t helper_state = 0;

  FileJobInfo info;
  info.sources = {scratch.path() / "a", scratch.path() / "b", scratch.path() / "c"};
  info.destination = scratch.path();
  info.progress_text = "Working on 3 items\u2026";
  Sender<FileOpEvent> tx = start_file_job(app, std::move(info));
  tx.send(FileOpProgress{0});
  tx.send(FileOpProgress{1});
  EXPECT_TRUE(pump_job_results(app, helper_state));
  EXPECT_EQ(app.input().status_line, "Working on \"b\"\u2026 (2/3) \u00B7 Esc stops");
  EXPECT_TRUE(app.jobs().writing_running());

  tx.send(FileOpDone{});
  pump_job_results(app, helper_state);
  EXPECT_EQ(app.jobs().find<FileOperationJob>(), nullptr);
  EXPECT_FALSE(app.jobs().writing_running());
  ASSERT_TRUE(app.input().status_line);
  EXPECT_EQ(*app.input().status_line, "Copied 3 items");
}

// A job whose thread vanished without its final event frees its kind: the
// file operation says so in the details dialog.
TEST(JobPump, AJobThatEndedWithoutItsFinalEventFreesItsKind) {
  set_language("en-GB");
  testing::ScratchDir scratch;
  App app;
  app.panels().listing_wait = 2s;
  app.panels()[0].path = scratch.path();
  app.panels()[1].path = scratch.path();
  std::uint8_t helper_state = 0;
  {
    FileJobInfo info;
    info.sources = {scratch.path() / "a"};
    Sender<FileOpEvent> tx = start_file_job(app, std::move(info));
    tx.send(FileOpProgress{0});
  }  // the sender is gone without a final event
  for (int i = 0; i < 2; ++i) pump_job_results(app, helper_state);
  EXPECT_EQ(app.jobs().find<FileOperationJob>(), nullptr);
  EXPECT_FALSE(app.jobs().writing_running());
  ASSERT_TRUE(app.screens().modal);
  ASSERT_NE(app.screens().modal->as<modal::Message>(), nullptr);
  EXPECT_NE(app.screens().modal->as<modal::Message>()->title.find("stopped before it was done"), std::string::npos);
}

TEST(JobPump, DrainsTheLongLivedChannels) {
  App app;
  std::uint8_t helper_state = 0;
  app.panels()[0].path = "/data";
  app.panels()[1].path = "/other";

  folder_size_sender(app).send(FolderSizeEvent{"/data", "/data/a", 10});
  folder_size_sender(app).send(FolderSizeEvent{"/data", "/data/b", 20});
  folder_size_sender(app).send(FolderSizeEvent{"/gone", "/gone/c", 30});

  app.panels()[1].vcs_status_line = VcsStatusLine{"/other", std::nullopt};
  panel_info_sender(app).send(PanelInfoEvent{"/other", status_of_tree("/other")});
  panel_info_sender(app).send(PanelInfoEvent{"/other", std::optional<std::string>("pkg")});
  panel_info_sender(app).send(PanelInfoEvent{"/gone", std::optional<std::string>("dropped")});
  app.input().hint_dirty = false;
  app.looks().config.hints = false;  // the hint line would take the flag in the same pass

  pump_job_results(app, helper_state);
  EXPECT_EQ(app.panels()[0].folder_sizes.size(), 2u);
  EXPECT_EQ(app.panels()[0].folder_sizes.at("/data/b"), 20u);
  EXPECT_TRUE(app.panels()[1].folder_sizes.empty());
  ASSERT_TRUE(app.panels()[1].vcs);
  EXPECT_EQ(app.panels()[1].vcs->root, "/other");
  EXPECT_FALSE(app.panels()[1].vcs_status_line.has_value());  // asked for the root that changed
  EXPECT_EQ(app.panels()[1].package, "pkg");
  EXPECT_FALSE(app.panels()[0].package.has_value());
  EXPECT_TRUE(app.input().hint_dirty);
}

TEST(JobPump, ListingResultsAndPendingDialogs) {
  App app;
  std::uint8_t helper_state = 0;
  app.panels()[0].path = "/data";
  PanelEntry e;
  e.name = "x";
  e.place = "/data/x";
  listing_sender(app).send(ListingResult{"/data", std::nullopt, std::vector<PanelEntry>{e}});
  app.screens().pending.push(message_dialog("a", "first"));
  app.screens().pending.push(message_dialog("b", "second"));

  pump_job_results(app, helper_state);
  ASSERT_EQ(app.panels()[0].entries.size(), 1u);
  EXPECT_EQ(app.panels()[0].entries[0].name, "x");
  ASSERT_TRUE(app.screens().modal.has_value());
  EXPECT_EQ(app.screens().modal->as<modal::Message>()->text, "first");
  pump_job_results(app, helper_state);
  EXPECT_EQ(app.screens().modal->as<modal::Message>()->text, "first");  // waits until the slot is free
  app.screens().modal.reset();
  pump_job_results(app, helper_state);
  EXPECT_EQ(app.screens().modal->as<modal::Message>()->text, "second");
}

TEST(JobPump, AChangedFolderIsRelistedOnceTheChangesSettle) {
  testing::ScratchDir scratch;
  App app;
  std::uint8_t helper_state = 0;
  app.panels().listing_wait = 5s;
  app.panels()[0].path = scratch.path();
  app.panels()[1].path = "/";
  auto [tx, rx] = make_channel<FolderChangeEvent>();
  auto watcher = watch_folders(tx);
  ASSERT_TRUE(watcher.ok());
  FolderWatch& watch = start_folder_watch(app, std::move(rx), std::move(watcher).value());

  pump_job_results(app, helper_state);
  EXPECT_EQ(watch.watched.size(), 2u);

  std::ofstream(scratch.path() / "new.txt") << "x";
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  bool listed = false;
  while (!listed && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(30ms);
    pump_job_results(app, helper_state);
    for (const PanelEntry& entry : app.panels()[0].entries) listed = listed || entry.name == "new.txt";
  }
  EXPECT_TRUE(listed);

  // The watch set follows the panel.
  app.panels()[0].path = "/";
  pump_job_results(app, helper_state);
  EXPECT_EQ(watch.watched, std::vector<std::filesystem::path>{"/"});
}

// The names of a panel's entries, in display order.
std::vector<std::string> shown_names(const Panel& panel) {
  std::vector<std::string> out;
  for (const PanelEntry& e : panel.entries) out.push_back(e.name.str());
  return out;
}

// Pumps until the left panel shows `want`, for at most ten seconds.
bool pump_until_shown(App& app, const std::vector<std::string>& want) {
  std::uint8_t helper_state = 0;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    pump_job_results(app, helper_state);
    if (shown_names(app.panels()[0]) == want && app.panels().relistings.empty()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Files made, removed and renamed in a watched folder shown in both panels
// show there once the changes settle, each at its sorted place, with each
// cursor and the marks on their entries.
TEST(JobPump, WatchedChangesShowAtTheirPlacesWithCursorsAndMarksKept) {
  testing::ScratchDir scratch;
  auto name = [](int i) {
    char text[8];
    std::snprintf(text, sizeof text, "f%03d", i);
    return std::string(text);
  };
  for (int i = 0; i < 300; ++i) std::ofstream(scratch.path() / name(i));
  App app;
  app.panels().listing_wait = 5s;
  app.panels().show_hidden = false;
  app.panels()[0].path = scratch.path();
  app.panels()[1].path = scratch.path();
  list_panels_at_start(app, name(150), std::nullopt);
  ASSERT_TRUE(select_by_name(app.panels()[1], name(250)));
  app.panels()[0].marks.insert((scratch.path() / name(200)).string());
  auto [tx, rx] = make_channel<FolderChangeEvent>();
  auto watcher = watch_folders(tx);
  ASSERT_TRUE(watcher.ok());
  start_folder_watch(app, std::move(rx), std::move(watcher).value());
  std::uint8_t helper_state = 0;
  pump_job_results(app, helper_state);

  std::ofstream(scratch.path() / "f149a") << "new";
  std::filesystem::remove(scratch.path() / name(100));
  std::filesystem::rename(scratch.path() / name(10), scratch.path() / "g000");
  std::filesystem::rename(scratch.path() / name(250), scratch.path() / "e000");
  std::vector<std::string> want{".."};
  want.push_back("e000");
  for (int i = 0; i < 300; ++i) {
    if (i == 10 || i == 100 || i == 250) continue;
    want.push_back(name(i));
    if (i == 149) want.push_back("f149a");
  }
  want.push_back("g000");
  ASSERT_TRUE(pump_until_shown(app, want));
  EXPECT_EQ(app.panels()[0].current()->name, name(150));
  EXPECT_EQ(app.panels()[0].marks, std::set<std::string>{(scratch.path() / name(200)).string()});
  EXPECT_EQ(shown_names(app.panels()[1]), want);
  // The right panel's entry was renamed away: its cursor stays at its row.
  EXPECT_EQ(app.panels()[1].cursor, 251u);
}

// The left panel on `folder` and the right one on "/", both listed, with
// the folders watched the way the program watches them.
void show_watched(App& app, const std::filesystem::path& folder) {
  app.panels().listing_wait = 5s;
  app.panels()[0].path = folder;
  app.panels()[1].path = "/";
  list_panels_at_start(app, std::nullopt, std::nullopt);
  auto [tx, rx] = make_channel<FolderChangeEvent>();
  auto watcher = watch_folders(tx);
  ASSERT_TRUE(watcher.ok());
  start_folder_watch(app, std::move(rx), std::move(watcher).value());
}

// A watch stands on a folder, not on its path: a shown folder removed, or
// renamed away, and made again under its path is followed from then on,
// each later change shown without a key.
TEST(JobPump, AShownFolderMadeAgainIsFollowedFromThenOn) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    void (*take_away)(const fs::path&);
  };
  const Case cases[] = {
      {"removed", [](const fs::path& live) { fs::remove_all(live); }},
      {"renamed away", [](const fs::path& live) { fs::rename(live, live.string() + ".old"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir scratch;
    const fs::path live = scratch.path() / "live";
    fs::create_directory(live);
    std::ofstream(live / "old1");
    std::ofstream(live / "old2");
    App app;
    show_watched(app, live);
    ASSERT_TRUE(pump_until_shown(app, {"..", "old1", "old2"}));

    c.take_away(live);
    fs::create_directory(live);
    std::ofstream(live / "new1");
    ASSERT_TRUE(pump_until_shown(app, {"..", "new1"}));
    std::ofstream(live / "new2");
    std::ofstream(live / "new3");
    fs::remove(live / "new1");
    EXPECT_TRUE(pump_until_shown(app, {"..", "new2", "new3"}))
        << "shown: " << ::testing::PrintToString(shown_names(app.panels()[0]));
  }
}

// When the path comes to name another folder while the watched one stays
// (a file system mounted over the shown folder; here a link pointed
// elsewhere), the kernel reports nothing; Ctrl+R lists the folder the path
// names now, and from then on that folder's changes show without a key.
TEST(JobPump, AfterCtrlRTheFolderThePathNamesNowIsFollowed) {
  namespace fs = std::filesystem;
  set_language("en-GB");
  testing::ScratchDir scratch;
  const fs::path under = scratch.path() / "under";
  const fs::path over = scratch.path() / "over";
  const fs::path shown = scratch.path() / "mnt";
  fs::create_directory(under);
  fs::create_directory(over);
  std::ofstream(under / "under1");
  std::ofstream(over / "over1");
  fs::create_directory_symlink(under, shown);
  App app;
  Result<KeyMap> keys = build_key_map(default_key_table());
  ASSERT_TRUE(keys.ok());
  app.looks().key_map = *keys;
  show_watched(app, shown);
  ASSERT_TRUE(pump_until_shown(app, {"..", "under1"}));

  // The path names the other folder at once, as a mount makes it.
  fs::create_directory_symlink(over, scratch.path() / "mnt.new");
  fs::rename(scratch.path() / "mnt.new", shown);
  handle_key_event(app, KeyChord{ChordKey::ch(U'r'), true});
  ASSERT_TRUE(pump_until_shown(app, {"..", "over1"}));
  std::ofstream(over / "over2");
  EXPECT_TRUE(pump_until_shown(app, {"..", "over1", "over2"}))
      << "shown: " << ::testing::PrintToString(shown_names(app.panels()[0]));
}

// What the watch reports is what is brought up to date: the names it gives,
// or the whole folder when it gives the folder itself, as it does when the
// kernel's queue of changes overflowed.
TEST(JobPump, AReportOfTheFolderItselfListsItWhole) {
  testing::ScratchDir scratch;
  std::ofstream(scratch.path() / "a");
  App app;
  app.panels().listing_wait = 5s;
  app.panels()[0].path = scratch.path();
  app.panels()[1].path = "/";
  list_panels_at_start(app, std::nullopt, std::nullopt);
  auto [tx, rx] = make_channel<FolderChangeEvent>();
  start_folder_watch(app, std::move(rx), nullptr);

  std::ofstream(scratch.path() / "b");
  std::ofstream(scratch.path() / "c");
  tx.send({scratch.path() / "b"});
  ASSERT_TRUE(pump_until_shown(app, {"..", "a", "b"}));
  tx.send({scratch.path()});
  EXPECT_TRUE(pump_until_shown(app, {"..", "a", "b", "c"}));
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
  app.panels()[0].path = sub;
  app.panels()[1].path = other;
  auto [tx, rx] = make_channel<FolderChangeEvent>();
  auto watcher = watch_folders(tx);
  ASSERT_TRUE(watcher.ok());
  FolderWatch& watch = start_folder_watch(app, std::move(rx), std::move(watcher).value());
  // The watcher keeps the folders in the order it was given them.
  auto sorted = [](Paths p) {
    std::sort(p.begin(), p.end());
    return p;
  };
  auto pass = [&] {
    app.jobs().pump(app);
    EXPECT_EQ(sorted(watch.watcher->watched()), sorted(watch.watched));
    return watch.watched;
  };

  EXPECT_EQ(pass(), (Paths{sub, other}));
  EXPECT_EQ(pass(), (Paths{sub, other}));
  app.panels()[0].vcs = status_of_tree(repo);
  EXPECT_EQ(pass(), (Paths{sub, other, repo / ".git"}));
  // A marker that appears while the repository is known is watched from
  // the next pass on, though none of the watched folders saw it come.
  std::filesystem::create_directories(repo / ".hg" / "store");
  EXPECT_EQ(pass(), (Paths{sub, other, repo / ".git", repo / ".hg/store"}));
  app.panels()[0].vcs.reset();
  EXPECT_EQ(pass(), (Paths{sub, other}));
  app.panels()[1].path = sub;
  EXPECT_EQ(pass(), (Paths{sub}));
  app.panels()[0].path = other;
  EXPECT_EQ(pass(), (Paths{other, sub}));
}

// The repository's marks follow what changes on disk: a file written in the
// panel's folder, and an add that only touches the repository's own folder.
TEST(JobPump, WatchedChangesBringTheRepositoryMarksUpToDate) {
  testing::GitRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit("first");
  repo.write("a.txt", "two\n");
  App app;
  app.panels().listing_wait = 5s;
  app.panels()[0].path = repo.root();
  app.panels()[1].path = "/";
  list_panels_at_start(app, std::nullopt, std::nullopt);
  start_panel_info_jobs(app, {0});
  std::uint8_t helper_state = 0;
  auto state_of = [&](const std::string& name) -> std::optional<vcs::PathStateKind> {
    const auto& status = app.panels()[0].vcs;
    if (!status) return std::nullopt;
    auto it = status->paths.find((repo.root() / name).string());
    if (it == status->paths.end()) return std::nullopt;
    return it->second.state;
  };
  auto pump_until = [&](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      pump_job_results(app, helper_state);
      std::this_thread::sleep_for(20ms);
    }
    return done();
  };
  ASSERT_TRUE(pump_until([&] { return state_of("a.txt") == vcs::PathStateKind::Modified; }));
  auto [tx, rx] = make_channel<FolderChangeEvent>();
  auto watcher = watch_folders(tx);
  ASSERT_TRUE(watcher.ok());
  start_folder_watch(app, std::move(rx), std::move(watcher).value());
  pump_job_results(app, helper_state);

  repo.git({"checkout", "a.txt"});
  repo.write("new.txt", "x\n");
  EXPECT_TRUE(pump_until([&] { return !state_of("a.txt") && state_of("new.txt") == vcs::PathStateKind::Untracked; }));
  repo.git({"add", "new.txt"});
  EXPECT_TRUE(pump_until([&] { return state_of("new.txt") == vcs::PathStateKind::Added; }));
}

}  // namespace
}  // namespace quendral

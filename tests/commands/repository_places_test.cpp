#include "app/commands/repository_places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

#include "app/commands/dispatch.h"
#include "app/commands/key_entry.h"
#include "app/dialogs/confirmation.h"
#include "commands_fixture.h"
#include "core/config/key_map.h"
#include "tests/support/shell_script.h"
#include "tests/vcs/allowed_servers.h"
#include "tests/vcs/cvs_fixture.h"
#include "tests/vcs/svn_fixture.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

// The repository commands only pick the place: the panel's folder tells
// where they went, or the status line why not. Listings are not waited for.
class RepositoryPlacesTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    app.panels().listing_wait = std::chrono::milliseconds(0);
    repo = root / "left";
    touch(repo / "f.txt");
    vcs::WorkTreeStatus status;
    status.root = repo;
    work_tree = std::make_shared<const vcs::WorkTreeStatus>(status);
  }
  // The left panel on `folder` with one entry under the cursor.
  void stand(const fs::path& folder, const PanelEntry& entry, bool in_work_tree = true) {
    app.panels().active = 0;
    app.screens().modal.reset();
    app.input().status_line.reset();
    Panel& p = app.panels()[0];
    p.path = folder;
    p.entries = {entry};
    p.cursor = 0;
    p.vcs = in_work_tree ? work_tree : nullptr;
  }

  fs::path repo;
  std::shared_ptr<const vcs::WorkTreeStatus> work_tree;
};

TEST_F(RepositoryPlacesTest, HistoryKeysOpenAndToggleTheScope) {
  struct Case {
    fs::path folder;
    PanelEntry entry;
    Action action;
    fs::path want;  // the panel's folder afterwards
  };
  const fs::path all = repo / "f.txt" / "@history" / "@all";
  const fs::path upstream = repo / "f.txt" / "@history" / "@upstream";
  const fs::path plain = repo / "f.txt" / "@history";
  for (const Case& c : {
           Case{repo, file(repo, "f.txt"), Action::History, plain},
           Case{repo, file(repo, "f.txt"), Action::HistoryAll, all},
           Case{repo, up(repo), Action::HistoryUpstream, repo / "@history" / "@upstream"},
           // Inside a history the scope keys switch, and the same key again
           // goes back to this branch.
           Case{plain, file(plain, "0123456789ab"), Action::HistoryAll, all},
           Case{all, file(all, "0123456789ab"), Action::HistoryAll, plain},
           Case{all, file(all, "0123456789ab"), Action::HistoryUpstream, upstream},
       }) {
    stand(c.folder, c.entry);
    run_action(app, c.action);
    EXPECT_EQ(app.panels()[0].path, c.want) << c.folder << " " << action_name(c.action);
  }
}

TEST_F(RepositoryPlacesTest, RefusalsNameTheirReason) {
  const fs::path branches = repo / "@branches";
  struct Case {
    fs::path folder;
    PanelEntry entry;
    Action action;
    bool in_work_tree;
    std::string want;
  };
  for (const Case& c : {
           Case{branches, file(branches, "main"), Action::HistoryAll, true,
                "All branches is for a git history, or a file or folder in a repository"},
           Case{branches, file(branches, "main"), Action::History, true,
                "History is for the files and folders of a git work tree on disk"},
           Case{repo, file(repo, "gone.txt"), Action::History, true,
                "History is for the files and folders of a git work tree on disk"},
           Case{repo, file(repo, "f.txt"), Action::History, false, "Not in a git repository: there is no history here"},
           Case{repo, file(repo, "f.txt"), Action::Branches, false,
                "Not in a git repository: there are no branches here"},
           Case{repo / "f.txt" / "@history", file(repo, "x"), Action::Worktrees, true,
                "Branches and worktrees are for a git work tree on disk"},
           Case{repo, dir(repo, "sub"), Action::Package, true,
                "Files of this package: put the cursor on a file of the system first"},
       }) {
    stand(c.folder, c.entry, c.in_work_tree);
    run_action(app, c.action);
    EXPECT_EQ(app.input().status_line, c.want) << c.folder << " " << action_name(c.action);
    EXPECT_EQ(app.panels()[0].path, c.folder);
  }
}

TEST_F(RepositoryPlacesTest, BranchKeysGoToTheRepositoryRootAndSwitchBetweenLists) {
  fs::create_directories(repo / "src");
  stand(repo / "src", up(repo / "src"));
  run_action(app, Action::Branches);
  EXPECT_EQ(app.panels()[0].path, repo / "@branches");
  stand(repo / "@branches", file(repo / "@branches", "main"));
  run_action(app, Action::Worktrees);
  EXPECT_EQ(app.panels()[0].path, repo / "@worktrees");
}

// A key typed right after entering a repository, before the panel's
// version-control facts have come back, still finds it by its marker.
TEST_F(RepositoryPlacesTest, BranchKeyTypedAheadOfTheFolderFactsFindsTheRepository) {
  fs::create_directories(repo / ".git");
  fs::create_directories(repo / "src");
  stand(repo / "src", up(repo / "src"), false);
  run_action(app, Action::Branches);
  EXPECT_EQ(app.panels()[0].path, repo / "@branches");
}

// A history that cannot be listed (a repository without a commit) climbs
// back to the folder it was asked from, whose version-control facts come
// back without a refresh key.
TEST_F(RepositoryPlacesTest, AFailedHistoryKeepsTheFolderVersionControlFacts) {
  const std::string command = "git -C " + testing::single_quoted(repo) + " init -q";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  app.panels().active = 0;
  Panel& panel = app.panels()[0];
  panel.path = repo;
  app.panels().listing_wait = std::chrono::seconds(10);
  load_panel_listing(app, 0, "f.txt");
  auto pump_until = [this](const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      app.jobs().pump(app);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  };
  ASSERT_TRUE(pump_until([&] { return panel.vcs != nullptr; }));
  ASSERT_TRUE(panel.current() && panel.current()->name == "f.txt");

  run_action(app, Action::History);
  ASSERT_TRUE(pump_until([&] { return panel.path == repo && panel.vcs != nullptr; }))
      << panel.path << ": " << app.input().status_line.value_or("");
  EXPECT_TRUE(panel.listing_error.has_value());  // the history was asked for, and failed
}

TEST_F(RepositoryPlacesTest, SnapshotsOffZfsSayWhy) {
  stand(repo, up(repo));
  run_action(app, Action::Snapshots);
  ASSERT_TRUE(app.input().status_line);
  EXPECT_EQ(*app.input().status_line, repo.string() + " is not on ZFS: there are no snapshots here");
  // Inside a snapshot the key goes to the live folder's snapshots.
  const fs::path inside = repo / ".zfs" / "snapshot" / "daily" / "sub";
  stand(inside, up(inside));
  run_action(app, Action::Snapshots);
  EXPECT_EQ(app.panels()[0].path, repo / "@snapshots");  // "sub" does not exist live
}

// The question before a Subversion history reaches the server takes only
// the keys it shows: "y" leaves it open, Enter says yes.
TEST_F(RepositoryPlacesTest, TheServerQuestionTakesOnlyEnterAndEsc) {
  testing::AllowedServers allowed;
  testing::SvnCheckout checkout({{"a.txt", "a\n"}});
  app.looks().key_map = build_key_map(default_key_table()).value();
  vcs::WorkTreeStatus status;
  status.root = checkout.wc;
  work_tree = std::make_shared<const vcs::WorkTreeStatus>(status);
  auto press = [&](KeyChord key) {
    handle_key_event(app, key);
    app.jobs().pump(app);
  };
  const KeyChord history{ChordKey::ch(U'g'), true, false, false};
  for (char32_t letter : {U'y', U'Y', U'n'}) {
    stand(checkout.wc, file(checkout.wc, "a.txt"));
    press(history);
    ASSERT_TRUE(app.screens().modal);
    ASSERT_TRUE(app.screens().modal->as<modal::Confirmation>());
    EXPECT_EQ(app.screens().modal->as<modal::Confirmation>()->title, "Read the history from the server?");
    press(KeyChord{ChordKey::ch(letter)});
    EXPECT_TRUE(app.screens().modal) << "the question stays open on " << static_cast<char>(letter);
    EXPECT_EQ(app.panels()[0].path, checkout.wc);
  }
  press(KeyChord{ChordKey::named(ChordKey::Kind::Esc)});
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(app.panels()[0].path, checkout.wc);

  stand(checkout.wc, file(checkout.wc, "a.txt"));
  press(history);
  press(KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(app.panels()[0].path, checkout.wc / "a.txt" / "@history");
}

// CVS commit ids begin with the same digits for weeks: two commits of one
// message still show as two names in the history, each id shown as far as
// it differs from the other.
TEST_F(RepositoryPlacesTest, CvsCommitsOfOneMessageShowTwoNames) {
  testing::CvsCheckout co({"a.c"});
  testing::ScopedEnv env;
  env.set("HOME", (co.dir / "home").string());
  testing::AllowedServers allowed;
  allowed.set({(co.dir / "repo").string()});
  for (const char* text : {"two\n", "three\n"}) {
    testing::write_file(co.wc / "a.c", text);
    co.cvs(co.wc, {"commit", "-m", "Same words"});
  }
  std::vector<std::string> ids;  // of the commits, newest first
  std::istringstream log(co.cvs(co.wc, {"log", "-N", "a.c"}));
  for (std::string line; std::getline(log, line);) {
    const std::size_t at = line.find("commitid: ");
    if (at == std::string::npos) continue;
    std::string id = line.substr(at + 10, line.find(';', at) - at - 10);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
  }
  ASSERT_EQ(ids.size(), 3u);
  ASSERT_EQ(ids[0].substr(0, 7), ids[1].substr(0, 7)) << "cvs made ids that differ early: nothing to show";

  app.looks().key_map = build_key_map(default_key_table()).value();
  vcs::WorkTreeStatus status;
  status.root = co.wc;
  work_tree = std::make_shared<const vcs::WorkTreeStatus>(status);
  stand(co.wc, file(co.wc, "a.c"));
  handle_key_event(app, KeyChord{ChordKey::ch(U'g'), true, false, false});
  ASSERT_EQ(app.panels()[0].path, co.wc / "a.c" / "@history");
  ASSERT_TRUE(pump_until([&] { return entry_names(0).size() == 4; })) << ::testing::PrintToString(entry_names(0));
  const std::vector<std::string> names = entry_names(0);
  EXPECT_NE(names[1], names[2]);
  for (std::size_t i = 1; i <= 2; ++i) {
    const std::string shown = names[i].substr(0, names[i].find(' '));
    EXPECT_TRUE(ids[i - 1].starts_with(shown)) << shown;
    EXPECT_GT(shown.size(), 7u) << shown;
    EXPECT_EQ(names[i].substr(shown.size()), " Same words");
  }
  // The import's commit shares less with them: it keeps what tells it apart.
  EXPECT_TRUE(ids[2].starts_with(names[3].substr(0, names[3].find(' ')))) << names[3];
}

}  // namespace
}  // namespace quendral::testing_commands

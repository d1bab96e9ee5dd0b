#include "app/commands/branch_commands.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "app/commands/dispatch.h"
#include "app/commands/key_entry.h"
#include "app/shell/open_item.h"
#include "app/shell/place_summary.h"
#include "app/term/buffer.h"
#include "app/ui/file_panel.h"
#include "app/ui/panel_titles.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"
#include "app/dialogs/confirmation.h"
#include "app/dialogs/message.h"
#include "app/dialogs/prompt.h"
#include "commands_fixture.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "core/platform/find_program.h"
#include "core/text/local_time.h"
#include "tests/support/file_io.h"
#include "tests/vcs/git_fixture.h"
#include "tests/vcs/hg_fixture.h"
#include "tests/vcs/svn_fixture.h"

namespace quendral::testing_commands {
namespace {

namespace fs = std::filesystem;

// The branch commands on a real repository: the questions they ask, and
// what the answers do once their job has reported.
class BranchCommandsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    app.panels().listing_wait = std::chrono::milliseconds(0);
    run_jobs_inline();
    repo.write("a.txt", "a\n");
    repo.commit("Fix the reader");
    repo.git({"branch", "feat/x"});
  }
  void stand(const fs::path& folder, const PanelEntry& entry, bool in_work_tree = true) {
    app.panels().active = 0;
    app.screens().modal.reset();
    app.input().status_line.reset();
    Panel& p = app.panels()[0];
    p.path = folder;
    p.entries = {entry};
    p.cursor = 0;
    vcs::WorkTreeStatus status;
    status.root = repo.root();
    p.vcs = in_work_tree ? std::make_shared<const vcs::WorkTreeStatus>(status) : nullptr;
  }
  void press_enter() {
    std::optional<Modal> dialog = std::move(app.screens().modal);
    app.screens().modal.reset();
    (*dialog)->key(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
    app.jobs().pump(app);
  }
  std::string head() { return repo.line({"rev-parse", "--abbrev-ref", "HEAD"}); }
  testing::GitRepo repo;
};

TEST_F(BranchCommandsTest, SwitchingAsksFirstAndSaysWhatGitSaid) {
  stand(repo.root(), file(repo.root(), "a.txt"));
  run_action(app, Action::SwitchBranch);
  EXPECT_EQ(app.input().status_line, "Switch from the list of branches (Alt+B), the cursor on the branch");

  const fs::path list = repo / "@branches";
  stand(list, up(list));
  run_action(app, Action::SwitchBranch);
  EXPECT_FALSE(app.screens().modal);

  stand(list, file(list, "feat∕x · Fix the reader"));
  run_action(app, Action::SwitchBranch);
  ASSERT_TRUE(app.screens().modal);
  auto* question = app.screens().modal->as<modal::Confirmation>();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->text, "Switch r to the branch feat/x? git refuses when your changes would be overwritten.");
  press_enter();
  EXPECT_EQ(head(), "feat/x");
  EXPECT_EQ(app.input().status_line, "Now on feat/x");

  // Changes git carries over are counted in words, not shown as its
  // porcelain lines ("D\tb.txt").
  repo.write("b.txt", "b\n");
  repo.commit("Add b");
  fs::remove(repo / "b.txt");
  repo.write("a.txt", "changed\n");
  repo.git({"branch", "-f", "main2", "HEAD"});
  stand(list, file(list, "main2 · Add b"));
  run_action(app, Action::SwitchBranch);
  press_enter();
  EXPECT_EQ(head(), "main2");
  EXPECT_EQ(app.input().status_line, "Now on main2, keeping 2 changed files");

  // A failure opens the details under "Could not switch to …".
  stand(list, file(list, "gone · x"));
  run_action(app, Action::SwitchBranch);
  press_enter();
  ASSERT_TRUE(app.screens().modal);
  auto* failed = app.screens().modal->as<modal::Message>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->title, "Could not switch to gone");
}

TEST_F(BranchCommandsTest, NewBranchesFromHereOrFromTheListedBranch) {
  testing::ScratchDir outside;
  stand(outside.path(), file(outside.path(), "x"), false);
  run_action(app, Action::NewBranch);
  EXPECT_EQ(app.input().status_line, "Not in a git repository: there are no branches here");

  stand(repo.root(), file(repo.root(), "a.txt"));
  run_action(app, Action::NewBranch);
  ASSERT_TRUE(app.screens().modal);
  auto* here = app.screens().modal->as<modal::Prompt>();
  ASSERT_TRUE(here);
  EXPECT_EQ(here->label, "Name of the new branch, from the current commit:");
  here->field = " topic ";
  press_enter();
  EXPECT_EQ(head(), "topic");

  const fs::path list = repo / "@branches";
  stand(list, file(list, "feat∕x · Fix the reader"));
  run_action(app, Action::NewBranch);
  auto* from = app.screens().modal->as<modal::Prompt>();
  ASSERT_TRUE(from);
  EXPECT_EQ(from->label, "Name of the new branch, from feat/x:");
  from->field = "-bad";
  press_enter();
  ASSERT_TRUE(app.screens().modal);
  ASSERT_TRUE(app.screens().modal->as<modal::Message>());
  EXPECT_EQ(app.screens().modal->as<modal::Message>()->title, "Could not create the branch -bad");
  EXPECT_EQ(head(), "topic");
}

// A new branch from an older listed branch while files are changed: git
// names the kept files before its own line, and the status line says what
// git did, not the first file's status.
TEST_F(BranchCommandsTest, ANewBranchWithChangedFilesSaysWhatGitDid) {
  repo.write("b.txt", "b\n");
  repo.commit("Add b");
  repo.write("staged.txt", "s\n");
  repo.git({"add", "staged.txt"});
  repo.write("a.txt", "changed\n");
  const fs::path list = repo / "@branches";
  stand(list, file(list, "feat∕x · Fix the reader"));
  run_action(app, Action::NewBranch);
  ASSERT_TRUE(app.screens().modal);
  auto* prompt = app.screens().modal->as<modal::Prompt>();
  ASSERT_TRUE(prompt);
  prompt->field = "topic/three";
  press_enter();
  EXPECT_EQ(head(), "topic/three");
  EXPECT_EQ(app.input().status_line, "Switched to a new branch 'topic/three'");
}

// A new Mercurial bookmark made from the list of branches shows in that
// list once hg is done, as a new git branch does: the list is read again
// at the program's own priority, since hg takes long enough to list its
// branches that a busy machine kept a lowered one waiting for many seconds.
class HgBranchCommandsTest : public CommandsTest {};

TEST_F(HgBranchCommandsTest, ANewBookmarkShowsInTheListOfBranches) {
  testing::HgRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit("Fix the reader");
  // The hg the program runs notes its nice value and what it was asked.
  const std::optional<fs::path> hg = find_program("hg");
  ASSERT_TRUE(hg);
  const fs::path bin = repo.dir() / "bin";
  const fs::path asked = repo.dir() / "asked.log";
  fs::create_directories(bin);
  testing::write_file(bin / "hg", "#!/bin/sh\necho \"$(cut -d' ' -f19 /proc/$$/stat) $*\" >>'" + asked.string() +
                                      "'\nexec '" + hg->string() + "' \"$@\"\n");
  fs::permissions(bin / "hg", fs::perms::owner_all);
  testing::ScopedEnv path;
  path.prepend_path(bin);
  const fs::path list = repo / "@branches";
  auto listed = [&](const std::string& name) {
    const std::vector<std::string> names = entry_names(0);
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  app.panels().active = 0;
  change_panel_folder(app, 0, list);
  ASSERT_TRUE(pump_until([&] { return listed("* default · Fix the reader"); })) << ::testing::PrintToString(entry_names(0));

  run_action(app, Action::NewBranch);
  ASSERT_TRUE(app.screens().modal);
  auto* prompt = app.screens().modal->as<modal::Prompt>();
  ASSERT_TRUE(prompt);
  prompt->field = "topic";
  handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter)});
  EXPECT_TRUE(pump_until([&] { return listed("* topic · Fix the reader"); })) << ::testing::PrintToString(entry_names(0));
  EXPECT_EQ(app.input().status_line, "New bookmark topic, active here");
  EXPECT_EQ(repo.line({"log", "-r", ".", "-T", "{activebookmark}"}), "topic");

  std::istringstream lines(testing::read_file(asked));
  bool made = false;
  std::vector<std::string> listed_at;  // nice values of the bookmark lists after the change
  for (std::string line; std::getline(lines, line);) {
    made |= line.find(" bookmark -- topic") != std::string::npos;
    if (made && line.find(" bookmarks -T") != std::string::npos) listed_at.push_back(line.substr(0, line.find(' ')));
  }
  ASSERT_FALSE(listed_at.empty());
  for (const std::string& nice : listed_at) EXPECT_EQ(nice, std::to_string(::getpriority(PRIO_PROCESS, 0)));
}

// Mercurial lists the working copy's ancestors in every scope, so the title
// of its history never promises every branch's, after the key that asks for
// all branches either.
TEST_F(HgBranchCommandsTest, TheHistoryTitleSaysItIsTheWorkingCopysHistory) {
  testing::HgRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit("Fix the reader");
  app.panels().active = 0;
  change_panel_folder(app, 0, repo.root() / "@history");
  Panel& panel = app.panels()[0];
  ASSERT_TRUE(pump_until([&] { return !panel.entries.empty(); }));
  for (int press = 0; press < 2; ++press) {
    SCOPED_TRACE(panel.path.string());
    const PlaceSummary summary = examine_place(panel.path);
    const std::string title = panel_title_text(app, panel, &summary);
    EXPECT_NE(title.find(tr("history.badge_working_copy")), std::string::npos) << title;
    EXPECT_EQ(title.find(tr("history.badge_all", {{"key", ""}}).substr(0, 10)), std::string::npos) << title;
    run_action(app, Action::HistoryAll);
    ASSERT_TRUE(pump_until([&] { return !panel.entries.empty(); }));
  }
  EXPECT_EQ(panel.path, repo.root() / "@history");
}

// Alt+Y on a clone that is one commit ahead of the branch it tracks: the
// foot of the history against upstream says how far apart the two are and
// when the clone last fetched, cut or left out where the panel is narrow.
class UpstreamHistoryTest : public CommandsTest {};

TEST_F(UpstreamHistoryTest, TheFootSaysTheUpstreamAndTheLastFetch) {
  testing::GitRepo origin;
  origin.write("a.txt", "a\n");
  origin.commit("First");
  const fs::path clone = origin.dir() / "clone";
  testing::git_in(origin.dir(), {"clone", "-q", origin.root().string(), clone.string()});
  testing::git_in(clone, {"commit", "-q", "--allow-empty", "-m", "Local"});
  testing::git_in(clone, {"fetch", "-q"});
  struct stat fetched {};
  ASSERT_EQ(::stat((clone / ".git" / "FETCH_HEAD").c_str(), &fetched), 0);
  const std::string facts =
      "Upstream: origin/main, 1 ahead, 0 behind · Last fetch: " + format_local_time(fetched.st_mtim.tv_sec);

  // The program's own keys.
  app.looks().key_map = build_key_map(default_key_table()).value();
  app.looks().config.keys = default_key_table();
  app.panels().active = 0;
  change_panel_folder(app, 0, clone);
  Panel& panel = app.panels()[0];
  ASSERT_TRUE(pump_until([&] { return panel.vcs && panel.current() && panel.current()->is_parent_row(); }));
  Result<KeyChord> alt_y = parse_key_chord("alt+y");
  ASSERT_TRUE(alt_y);
  handle_key_event(app, *alt_y);
  const fs::path upstream = clone / "@history" / "@upstream";
  ASSERT_TRUE(pump_until([&] { return panel.path == upstream && !panel.entries.empty(); }))
      << panel.path << ": " << app.input().status_line.value_or("");

  // The frame asks for the place's summary; the loop's passes bring it.
  term::Buffer first(term::Rect{0, 0, 100, 12});
  ASSERT_TRUE(pump_until([&] {
    draw_panel(first, app, 0, first.area());
    return !place_summary_cache(app).waiting_for(upstream);
  }));
  EXPECT_NE(first.row_text(0).find("(against upstream · Alt+Y: this branch)"), std::string::npos) << first.row_text(0);

  struct Case {
    uint16_t width;
    std::string want;  // the middle of the foot; empty: none
  } cases[] = {
      {100, " " + facts + " "},
      // 40 columns less the reserve of 2 × 3 + 4 for the sort letter leave 30.
      {40, " Upstream: origin/main, 1 ahea… "},
      // 11 columns left: too few for any of it.
      {21, ""},
  };
  for (const Case& c : cases) {
    term::Buffer buffer(term::Rect{0, 0, c.width, 12});
    draw_panel(buffer, app, 0, buffer.area());
    const std::string foot = buffer.row_text(11);
    if (c.want.empty())
      EXPECT_EQ(foot.find("Upstream"), std::string::npos) << foot;
    else
      EXPECT_NE(foot.find(c.want), std::string::npos) << foot;
    EXPECT_NE(foot.find(" n "), std::string::npos) << foot;
  }
}

// A commit folder's title names the commit it shows, whichever system keeps
// the history: a Subversion revision by its own name.
TEST_F(HgBranchCommandsTest, ACommitFolderNamesItsCommitInTheTitle) {
  testing::GitRepo git;
  git.write("a.txt", "a\n");
  const std::string git_id = git.commit("First");
  testing::HgRepo hg;
  hg.write("a.txt", "a\n");
  const std::string hg_id = hg.commit("First");
  testing::SvnCheckout svn({{"a.txt", "a\n"}});
  struct Case {
    fs::path folder;
    std::string commit;
  };
  const Case cases[] = {
      {git / "@history" / git_id.substr(0, 12), git_id.substr(0, 7)},
      {hg / "@history" / hg_id.substr(0, 12), hg_id.substr(0, 7)},
      {svn.wc / "@history" / "r1", "r1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    Panel& panel = app.panels()[0];
    panel.path = c.folder;
    const PlaceSummary summary = examine_place(panel.path);
    const std::string title = panel_title_text(app, panel, &summary);
    EXPECT_NE(title.find(tr("history.badge_at", {{"commit", c.commit}})), std::string::npos) << title;
    EXPECT_EQ(title.find(tr("history.badge_working_copy")), std::string::npos) << title;
  }
}

}  // namespace
}  // namespace quendral::testing_commands

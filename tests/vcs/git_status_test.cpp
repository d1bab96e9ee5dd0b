/*
 * Checks the status of a git work tree, the operation in progress, and the way status runs are
 * shared between threads. git_status answers for a folder in a work tree with counts, the head and
 * a state for paths, or with nothing outside one. git_operation_in_progress judges by the files in
 * the git folder. CoalescedRuns keeps runs for one key from overlapping: callers that come during
 * a run share a single next one. The last test sees the same through git_status, with a script on
 * the PATH that logs its runs.
 */
#include "core/vcs/git_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/find_program.h"
#include "core/vcs/git_operation.h"
#include "core/vcs/status_line.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/vcs/git_fixture.h"
#include "tests/vcs/render_pieces.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::ScopedEnv;
using testing::ScratchDir;

TEST(GitStatus, ReadsAWorkTreeThroughGit) {
  GitRepo repo;
  repo.write("src/main.c", "int main;\n");
  repo.write(".gitignore", "build/\n");
  repo.commit("first");
  repo.write("src/main.c", "int main(void);\n");
  repo.write("notes.txt", "new\n");
  repo.write("build/out.o", "x");

  // The question is asked from src, yet the answer covers the whole work tree: notes.txt, outside
  // src, is the one untracked file. build/out.o is ignored and not counted.
  std::optional<WorkTreeStatus> s = git_status(repo / "src");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->vcs, "git");
  EXPECT_EQ(s->root, repo.root());
  EXPECT_EQ(s->head, "main");
  EXPECT_EQ(s->oid, repo.line({"rev-parse", "--short=7", "HEAD"}));
  EXPECT_EQ(s->modified, 1u);
  EXPECT_EQ(s->untracked, 1u);
  EXPECT_EQ(s->paths.at((repo / "src/main.c").string()).state, PathStateKind::Modified);
  // A folder takes its state from what is in it: src shows as modified because main.c is.
  EXPECT_EQ(s->paths.at((repo / "src").string()).state, PathStateKind::Modified);
  EXPECT_EQ(s->paths.at((repo / "build").string()).state, PathStateKind::Ignored);
  EXPECT_FALSE(s->worktree);
  EXPECT_FALSE(s->operation);
  EXPECT_EQ(fs::canonical(s->git_dir), fs::canonical(repo / ".git"));
}

TEST(GitStatus, OutsideAWorkTreeThereIsNone) {
  ScratchDir dir;
  EXPECT_FALSE(git_status(dir.path()));
  EXPECT_FALSE(git_status(dir / "missing"));
}

TEST(GitStatus, ALinkedWorktreeIsNamedByItsFolder) {
  GitRepo repo;
  repo.commit("first");
  repo.git({"worktree", "add", "-q", "-b", "side", (repo.dir() / "wt").string()});
  std::optional<WorkTreeStatus> s = git_status(repo.dir() / "wt");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->worktree, "wt");
  EXPECT_EQ(s->head, "side");
  EXPECT_EQ(fs::canonical(s->common_dir), fs::canonical(repo / ".git"));
}

TEST(GitStatus, AStoppedRebaseShowsItsConflicts) {
  GitRepo repo;
  repo.write("f.txt", "base\n");
  repo.commit("base");
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.write("f.txt", "topic\n");
  repo.commit("topic change");
  repo.git({"checkout", "-q", "main"});
  repo.write("f.txt", "main\n");
  repo.commit("main change");
  repo.git({"checkout", "-q", "topic"});
  // topic and main both changed the one line of f.txt, so replaying "topic change" on main stops
  // halfway, with HEAD detached.
  testing::git_may_fail(repo.root(), {"-c", "core.editor=true", "rebase", "main"});  // stops at the conflict

  std::optional<WorkTreeStatus> s = git_status(repo.root());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->operation, "rebase");
  EXPECT_EQ(s->conflicts, 1u);
  EXPECT_EQ(s->paths.at((repo / "f.txt").string()).state, PathStateKind::Conflict);
  EXPECT_EQ(s->head, "(detached)");
  EXPECT_NE(testing::rendered(status_line_text(*s, ascii_glyphs())).find(" \u00b7 rebasing"), std::string::npos);
}

TEST(GitOperation, ToldByTheFilesInTheGitFolder) {
  // rebase-apply/applying is the mark of git am, so the folder then doesn't count as a rebase and
  // the later files decide: with MERGE_HEAD the answer is a merge, without it there is none. A
  // cherry-pick goes before a bisect when both are there.
  const std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>> cases = {
      {{}, std::nullopt},
      {{"rebase-merge/"}, "rebase"},
      {{"rebase-apply/"}, "rebase"},
      {{"rebase-apply/applying", "MERGE_HEAD"}, "merge"},
      {{"rebase-apply/applying"}, std::nullopt},
      {{"CHERRY_PICK_HEAD", "BISECT_LOG"}, "cherry_pick"},
      {{"REVERT_HEAD"}, "revert"},
      {{"BISECT_LOG"}, "bisect"},
  };
  for (const auto& [files, want] : cases) {
    ScratchDir dir;
    for (const std::string& f : files) {
      if (f.back() == '/') {
        fs::create_directories(dir / f);
      } else {
        fs::create_directories((dir / f).parent_path());
        testing::write_file(dir / f, "");
      }
    }
    const std::optional<std::string_view> got = git_operation_in_progress(dir.path());
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, want);
  }
}

// The coalescing alone, with runs that take their time.
TEST(CoalescedRuns, CallersDuringARunShareTheNextOne) {
  CoalescedRuns runs;
  std::atomic<int> started{0};
  std::atomic<int> running{0};
  std::atomic<int> most_at_once{0};
  std::atomic<bool> release_first{false};
  // Each run takes the next number, so a caller's result tells which run it got. The first stays
  // open until release_first is set; the others last 50 ms, which gives an overlap time to show in
  // most_at_once.
  auto run = [&]() -> std::optional<std::string> {
    const int n = ++started;
    most_at_once = std::max(most_at_once.load(), ++running);
    if (n == 1)
      while (!release_first) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    --running;
    return "run " + std::to_string(n);
  };
  std::string a, b, c;
  std::thread ta([&] { a = *runs.output_of("w", run); });
  while (started < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Both later callers come while the first run is under way, however slow
  // a busy machine is to start their threads.
  std::atomic<int> callers{0};
  std::thread tb([&] {
    ++callers;
    b = *runs.output_of("w", run);
  });
  std::thread tc([&] {
    ++callers;
    c = *runs.output_of("w", run);
  });
  while (callers < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // callers is raised before output_of is entered, so a count of 2 doesn't yet mean that both are
  // waiting inside; this pause gives them time to get there.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  release_first = true;
  ta.join();
  tb.join();
  tc.join();
  EXPECT_EQ(a, "run 1");
  // The first run began before b and c asked, so its result could be out of date for them; they
  // share run 2.
  EXPECT_EQ(b, "run 2");
  EXPECT_EQ(c, "run 2");
  EXPECT_EQ(started, 2);
  EXPECT_EQ(most_at_once, 1);

  // Another key runs beside it; a failed run gives nothing, and the next
  // caller runs again.
  EXPECT_EQ(*runs.output_of("other", [] { return std::optional<std::string>("x"); }), "x");
  EXPECT_EQ(runs.output_of("w", [] { return std::optional<std::string>(); }), nullptr);
  // Neither the failure nor the earlier "run 2" is kept for the key, so the new function runs.
  EXPECT_EQ(*runs.output_of("w", [] { return std::optional<std::string>("again"); }), "again");
}

// Three threads asking git at once: at most two `git status` runs, never
// two at once, and nobody gets a run that began before it asked. A git on
// the PATH in front of the real one logs its status runs and makes each one
// slow and distinct (it adds an untracked file named after the run).
TEST(GitStatus, ThreeAskingAtOnceStartAtMostTwoRuns) {
  // Found before the PATH is changed; afterwards the search would give the script itself, which
  // would then call itself without end.
  std::optional<fs::path> real_git = find_program("git");
  ASSERT_TRUE(real_git);
  GitRepo repo;
  repo.commit("first");
  ScratchDir bin;
  const fs::path log = bin / "log";
  // The script looks through the arguments, because options stand before the word status. It
  // counts the start lines to get its number n and makes run-n before the real git looks, so run 1
  // lists run-1 and run 2 lists both. Other git commands go straight to the real program.
  testing::write_file(bin / "git",
                      "#!/bin/sh\n"
                      "for a in \"$@\"; do\n"
                      "  if [ \"$a\" = status ]; then\n"
                      "    n=$(grep -c start '" + log.string() + "' 2>/dev/null || true)\n"
                      "    n=$((n + 1))\n"
                      "    echo start >> '" + log.string() + "'\n"
                      "    : > '" + (repo / "run-").string() + "'$n\n"
                      "    sleep 0.4\n"
                      "    '" + real_git->string() + "' \"$@\"; rc=$?\n"
                      "    echo end >> '" + log.string() + "'\n"
                      "    exit $rc\n"
                      "  fi\n"
                      "done\n"
                      "exec '" + real_git->string() + "' \"$@\"\n");
  ::chmod((bin / "git").c_str(), 0755);
  ScopedEnv env;
  env.prepend_path(bin.path());

  auto runs_seen = [&](const std::optional<WorkTreeStatus>& s) {
    std::set<std::string> out;
    if (s)
      for (const auto& [path, state] : s->paths)
        if (fs::path(path).filename().string().rfind("run-", 0) == 0) out.insert(fs::path(path).filename());
    return out;
  };
  std::optional<WorkTreeStatus> a, b, c;
  std::thread ta([&] { a = git_status(repo.root()); });
  // Waits up to 500 times 10 ms, about 5 seconds, for the first start line, so that b and c ask
  // while the first run sleeps.
  for (int i = 0; i < 500 && testing::read_file(log).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::thread tb([&] { b = git_status(repo.root()); });
  std::thread tc([&] { c = git_status(repo.root()); });
  ta.join();
  tb.join();
  tc.join();

  // Start and end by turns mean two runs that did not overlap; overlapping ones would log start
  // twice in a row.
  EXPECT_EQ(testing::read_file(log), "start\nend\nstart\nend\n");
  EXPECT_EQ(runs_seen(a), (std::set<std::string>{"run-1"}));
  EXPECT_EQ(runs_seen(b), (std::set<std::string>{"run-1", "run-2"}));
  EXPECT_EQ(runs_seen(c), (std::set<std::string>{"run-1", "run-2"}));
}

}  // namespace
}  // namespace quendral::vcs

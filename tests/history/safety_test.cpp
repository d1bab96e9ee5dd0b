// Looking at a repository never runs what the repository asks for: with
// content filters, a diff text converter, a file-system monitor and every
// hook set to commands that leave a mark, reading its status, facts,
// history, commits and worktrees and copying a folder out of it leaves no
// mark, and git's index is not written.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/history/place_listing.h"
#include "core/vcs/detect_vcs.h"
#include "core/vcs/git_backend.h"
#include "core/vcs/git_status.h"
#include "core/vcs/status_line.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::history {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::ScratchDir;

struct timespec index_mtime(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mtim;
}

TEST(Safety, LookingRunsNothingTheRepositoryConfigures) {
  GitRepo repo;
  ScratchDir marks;
  const std::string touch = "touch '" + marks.path().string() + "'/";
  repo.write("src/a.txt", "alpha\n");
  repo.write("b.txt", "beta\n");
  const std::string first = repo.commit("first");
  repo.write("src/a.txt", "alpha two\n");
  const std::string second = repo.commit("second");

  // What git would run, set only now that the commits are made.
  repo.write(".gitattributes", "* filter=x diff=y\n");
  repo.git({"config", "filter.x.clean", touch + "clean; cat"});
  repo.git({"config", "filter.x.smudge", touch + "smudge; cat"});
  repo.git({"config", "filter.x.required", "true"});
  repo.git({"config", "diff.y.textconv", touch + "textconv; cat"});
  repo.write(".git/fsmonitor-hook", "#!/bin/sh\n" + touch + "fsmonitor\n");
  ::chmod((repo / ".git/fsmonitor-hook").c_str(), 0755);
  repo.git({"config", "core.fsmonitor", (repo / ".git/fsmonitor-hook").string()});
  for (const char* hook : {"post-checkout", "post-index-change", "reference-transaction", "pre-commit",
                           "post-commit", "pre-auto-gc", "post-rewrite", "push-to-checkout", "pre-push"}) {
    repo.write(std::string(".git/hooks/") + hook, "#!/bin/sh\n" + touch + hook + "\n");
    ::chmod((repo / ".git/hooks" / hook).c_str(), 0755);
  }
  // A tracked file whose time changed makes git want to read it again
  // through the filter, and to write the index.
  const timespec later[2] = {{0, UTIME_OMIT}, {1900000000, 0}};
  ::utimensat(AT_FDCWD, (repo / "b.txt").c_str(), later, 0);
  const timespec index_before = index_mtime(repo / ".git/index");

  ListingRequest request;
  request.words = [](const Message& m) { return m.key; };
  std::optional<vcs::WorkTreeStatus> status = vcs::git_status(repo / "src");
  ASSERT_TRUE(status);
  (void)vcs::repo_facts(*status, ascii_glyphs());
  EXPECT_TRUE(list_read_only_place(repo / "@history", request));
  EXPECT_TRUE(list_read_only_place(repo / "@history/@all", request));
  EXPECT_TRUE(list_read_only_place(repo / "src/a.txt/@history", request));
  EXPECT_TRUE(list_read_only_place(repo / "@history" / second.substr(0, 12), request));
  EXPECT_TRUE(list_read_only_place(repo / "@worktrees", request));
  const vcs::Vcs& git = vcs::detect_vcs(repo.root());
  EXPECT_TRUE(git.commit_diff(repo.root(), second, ""));
  EXPECT_TRUE(git.read_file_at(repo.root(), second, "src/a.txt", 1000));
  vcs::HistoryLocation folder;
  folder.base = folder.repo_dir = repo.root();
  folder.inner = "src";
  ScratchDir out;
  EXPECT_TRUE(git.copy_out(folder, second, out / "src", ~0ULL));
  EXPECT_EQ(testing::read_file(out / "src/a.txt"), "alpha two\n") << "contents as stored, unfiltered";
  EXPECT_TRUE(git.commit_messages(repo.root(), "HEAD", std::nullopt, 10));

  EXPECT_EQ(testing::names_in(marks.path()), std::vector<std::string>{});
  const timespec index_after = index_mtime(repo / ".git/index");
  EXPECT_EQ(index_after.tv_sec, index_before.tv_sec);
  EXPECT_EQ(index_after.tv_nsec, index_before.tv_nsec);
}

}  // namespace
}  // namespace quendral::history

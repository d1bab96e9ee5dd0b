#include "core/vcs/status_line.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/vcs/git_status.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/vcs/git_fixture.h"
#include "tests/vcs/render_pieces.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::rendered;

WorkTreeStatus repo_status(std::string_view vcs, std::string head) {
  WorkTreeStatus s;
  s.root = "/r";
  s.vcs = vcs;
  s.head = std::move(head);
  return s;
}

TEST(StatusLine, ShowsBranchCountsAndState) {
  const Glyphs ascii = ascii_glyphs();
  EXPECT_EQ(rendered(status_line_text(repo_status("git", "main"), ascii)), "git: main =");

  WorkTreeStatus counts = repo_status("git", "main");
  counts.ahead = 2;
  counts.modified = 3;
  EXPECT_EQ(rendered(status_line_text(counts, ascii)), "git: main ^2 ~3");

  WorkTreeStatus every = repo_status("git", "main");
  every.ahead = 1, every.behind = 2, every.staged = 3, every.modified = 4, every.deleted = 5, every.untracked = 6;
  every.conflicts = 7, every.stash = 8;
  EXPECT_EQ(rendered(status_line_text(every, ascii)), "git: main ^1 v2 +3 ~4 -5 ?6 !7 $8");

  WorkTreeStatus stash = repo_status("git", "main");
  stash.stash = 1;
  EXPECT_EQ(rendered(status_line_text(stash, ascii)), "git: main $1 =") << "a stash alone is still clean";

  WorkTreeStatus detached = repo_status("git", "(detached)");
  detached.oid = "abc1234";
  EXPECT_EQ(rendered(status_line_text(detached, ascii)), "git: detached at abc1234 =");

  WorkTreeStatus busy = repo_status("git", "topic");
  busy.worktree = "wt";
  busy.operation = "rebase";
  busy.conflicts = 1;
  EXPECT_EQ(rendered(status_line_text(busy, ascii)), "git: topic !1 \u00b7 worktree: wt \u00b7 rebasing");
}

TEST(StatusLine, OtherSystemsNameThemselves) {
  WorkTreeStatus jj = repo_status("jj", "");
  jj.revision = "kxqpmz";
  EXPECT_EQ(rendered(status_line_text(jj, ascii_glyphs())), "jj: kxqpmz =") << "git in the glyph becomes jj";
  jj.head = "main";
  EXPECT_EQ(rendered(status_line_text(jj, ascii_glyphs())), "jj: kxqpmz main =");
  Glyphs plain = ascii_glyphs();
  plain.branch = "@";
  EXPECT_EQ(rendered(status_line_text(repo_status("hg", "default"), plain)), "@ hg default =");
  jj.operation = "conflict";
  EXPECT_EQ(rendered(status_line_text(jj, ascii_glyphs())), "jj: kxqpmz main = \u00b7 conflicts in this change");
}

TEST(GitFacts, ListTheUpstreamFetchAndRemote) {
  RepoFacts facts;
  facts.line = {std::string("git: main =")};
  facts.git_like = true;
  std::vector<TextPieces> lines = git_facts(facts);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(rendered(lines[1]), "No upstream");
  EXPECT_EQ(rendered(lines[2]), "Never fetched");

  facts.upstream = "origin/main";
  facts.ahead = 2;
  facts.behind = 1;
  facts.fetched = 0;
  facts.url = "https://example.org/r.git";
  lines = git_facts(facts);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(rendered(lines[1]), "Upstream: origin/main, 2 ahead, 1 behind");
  EXPECT_EQ(rendered(lines[2]).rfind("Last fetch: ", 0), 0u);
  EXPECT_EQ(rendered(lines[3]), "Remote: https://example.org/r.git");

  facts.git_like = false;
  EXPECT_EQ(git_facts(facts).size(), 1u) << "Mercurial, Subversion and CVS show the status line only";
}

TEST(UrlWithoutCredentials, LeavesOutWhatCouldBeSecret) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://user:secret@example.org:8443/group/r.git", "https://example.org:8443/group/r.git"},
      {"https://example.org/r.git?token=abc#frag", "https://example.org/r.git"},
      {"https://a@b@example.org/x", "https://example.org/x"},
      {"https://example.org/users/@me/r", "https://example.org/users/@me/r"},
      {"ssh://git@example.org/r", "ssh://example.org/r"},
      {"git@example.org:r.git", "git@example.org:r.git"},
      {"https://tok@host?x", "https://host"},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(url_without_credentials(url), want) << url;
}

TEST(RepoFacts, ReadTheRemoteAndTheLastFetchWithoutContactingIt) {
  GitRepo repo;
  repo.commit("first");
  repo.git({"remote", "add", "origin", "https://ada:pw@example.org/r.git?x=1"});
  std::optional<WorkTreeStatus> status = git_status(repo.root());
  ASSERT_TRUE(status);
  RepoFacts facts = repo_facts(*status, ascii_glyphs());
  EXPECT_EQ(facts.url, "https://example.org/r.git");
  EXPECT_FALSE(facts.fetched);
  EXPECT_TRUE(facts.git_like);
  EXPECT_EQ(rendered(facts.line), "git: main =");

  testing::write_file(repo / ".git/FETCH_HEAD", "");
  const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
  ::utimensat(AT_FDCWD, (repo / ".git/FETCH_HEAD").c_str(), times, 0);
  EXPECT_EQ(fetch_head_time(repo / ".git"), 1600000000u);
  EXPECT_EQ(repo_facts(*status, ascii_glyphs()).fetched, 1600000000u);
}

// The status line of real work trees, from git_status to the text.
TEST(StatusLine, OfRealWorkTrees) {
  GitRepo repo;
  repo.write("f.txt", "base\n");
  const std::string first = repo.commit("base");
  std::optional<WorkTreeStatus> clean = git_status(repo.root());
  ASSERT_TRUE(clean);
  EXPECT_EQ(rendered(status_line_text(*clean, ascii_glyphs())), "git: main =");

  repo.git({"checkout", "-q", "--detach"});
  std::optional<WorkTreeStatus> detached = git_status(repo.root());
  ASSERT_TRUE(detached);
  EXPECT_EQ(rendered(status_line_text(*detached, ascii_glyphs())), "git: detached at " + first.substr(0, 7) + " =");
  repo.git({"checkout", "-q", "main"});

  repo.git({"worktree", "add", "-q", "-b", "side", (repo.dir() / "wt").string()});
  std::optional<WorkTreeStatus> linked = git_status(repo.dir() / "wt");
  ASSERT_TRUE(linked);
  EXPECT_EQ(rendered(status_line_text(*linked, ascii_glyphs())), "git: side = \u00b7 worktree: wt");
}

}  // namespace
}  // namespace quendral::vcs

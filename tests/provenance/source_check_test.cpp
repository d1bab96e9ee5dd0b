// Git sources looked up in local checkouts: behind HEAD with its count, at
// HEAD only when it is HEAD, a short commit never asked for, no checkout
// without a matching remote, and nothing of the repository's own run.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/provenance/source_check.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral::provenance {
namespace {

namespace fs = std::filesystem;
using quendral::testing::ScratchDir;
using quendral::testing::write_file;
using SourceKind = SourceCheckState::Kind;

// Runs a shell command and returns its output without the line ends at the end. The exit status is
// dropped, so a command that fails shows only by what it did not print. The fixture builds a real
// repository this way, and the tests then ask check_git_sources() where given commits stand in it.
std::string shell_output(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

ResourceDescriptor git_source(const std::string& commit) {
  ResourceDescriptor d;
  d.uri = "git+https://Example.org/Owner/Repo.git@refs/heads/main";
  d.digest = {{"gitCommit", commit}};
  return d;
}

// A repository of two commits with first one behind head.
class SourceCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = dir / "repo";
    fs::create_directories(repo);
    const std::string git = "git -C '" + repo.string() + "' ";
    shell_output(git + "init -q -b main");
    shell_output(git + "config user.email t@example.org");
    shell_output(git + "config user.name T");
    shell_output(git + "remote add origin git@example.org:Owner/Repo.git");
    write_file(repo / "a", "1\n");
    shell_output(git + "add a && " + git + "commit -q -m one");
    first = shell_output(git + "rev-parse HEAD");
    write_file(repo / "a", "2\n");
    shell_output(git + "commit -q -am two");
    head = shell_output(git + "rev-parse HEAD");
    // The commands above are not checked one by one. An ID that is not 40 digits long tells that
    // git is absent or failed on the way, which is no fault of the code under test.
    if (first.size() != 40 || head.size() != 40) GTEST_SKIP() << "git cannot make the repository";
  }
  std::vector<SourceCheckState> check(const std::vector<ResourceDescriptor>& deps) {
    // The attestation named here is never written: its path only tells where to look for a
    // checkout.
    return check_git_sources(deps, repo / "app.intoto.jsonl", std::nullopt);
  }
  ScratchDir dir;
  fs::path repo;
  std::string first, head;
};

TEST_F(SourceCheck, CommitsAreFoundWhereTheyStandInTheCheckout) {
  ResourceDescriptor plain;
  plain.name = "file.txt";
  plain.digest = {{"sha256", "00"}};
  // There is one state for each input, in the same order. The short commit is a true prefix of
  // HEAD and still counts as missing, while 40 times e is well formed but names no commit here.
  const auto states = check({git_source(first), git_source(head), git_source(head.substr(0, 6)),
                             git_source(std::string(40, 'e')), plain});
  ASSERT_EQ(states.size(), 5u);
  EXPECT_EQ(states[0].kind, SourceKind::Behind);
  EXPECT_EQ(states[0].count, 1u);
  // The root comes back with its links resolved, so the expected path is resolved too.
  EXPECT_EQ(states[0].root, fs::canonical(repo));
  EXPECT_EQ(states[1].kind, SourceKind::AtHead);
  EXPECT_EQ(states[2].kind, SourceKind::Missing);  // six digits: git is not asked
  EXPECT_EQ(states[3].kind, SourceKind::Missing);
  EXPECT_EQ(states[4].kind, SourceKind::NotGit);
}

TEST_F(SourceCheck, ACheckoutWithoutAMatchingRemoteIsNoCheckout) {
  shell_output("git -C '" + repo.string() + "' remote remove origin");
  // The commit is still HEAD of this folder; without the remote, nothing ties the folder to the
  // source's repository.
  EXPECT_EQ(check({git_source(head)})[0].kind, SourceKind::NoCheckout);
}

TEST_F(SourceCheck, TheRepositorysMonitorAndFiltersNeverRun) {
  const fs::path marker = dir / "ran";
  // cat passes the input through, so as a filter the script would work unnoticed; only the marker
  // file gives it away.
  write_file(dir / "hook.sh", "#!/bin/sh\ntouch '" + marker.string() + "'\ncat\n");
  fs::permissions(dir / "hook.sh", fs::perms::owner_all);
  const std::string git = "git -C '" + repo.string() + "' ";
  // git starts this program when it looks for changed files, as git status does.
  shell_output(git + "config core.fsmonitor '" + (dir / "hook.sh").string() + "'");
  shell_output(git + "config filter.spy.clean '" + (dir / "hook.sh").string() + "'");
  shell_output(git + "config filter.spy.smudge '" + (dir / "hook.sh").string() + "'");
  // A configured filter does nothing until an attribute names it; this line gives it every file.
  write_file(repo / ".gitattributes", "* filter=spy\n");
  write_file(repo / "a", "3\n");  // a changed file, for a monitor or filter to look at
  const auto states = check({git_source(first)});
  // The lookup has to give its answer as well, since one that gave up early would leave no marker
  // either.
  EXPECT_EQ(states[0].kind, SourceKind::Behind);
  EXPECT_FALSE(fs::exists(marker));
}

TEST(GitSourceUri, KeysOfSourcesAndRemotes) {
  ResourceDescriptor d;
  // User, port, .git and capitals are dropped for the key. The first @ ends the user name, and the
  // second starts the ref.
  d.uri = "git+ssh://git@Example.org:22/Owner/Repo.git@refs/heads/main";
  d.digest = {{"sha1", "ABCDEF1"}};
  const auto ref = parse_git_source_uri(d);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->repository, "example.org/owner/repo");
  EXPECT_EQ(ref->commit, "abcdef1");
  EXPECT_EQ(ref->ref, "refs/heads/main");
  EXPECT_EQ(remote_url_key("git@example.org:Owner/Repo.git"), "example.org/owner/repo");
  EXPECT_EQ(remote_url_key("https://user@example.org:8443/owner/repo/"), "example.org/owner/repo");
  EXPECT_EQ(remote_url_key("nowhere"), std::nullopt);
  // The URI is still a git one, but a sha256 digest names no commit to look up.
  d.digest = {{"sha256", "00"}};
  EXPECT_FALSE(parse_git_source_uri(d));
}

}  // namespace
}  // namespace quendral::provenance

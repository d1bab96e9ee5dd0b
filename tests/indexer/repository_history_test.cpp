/*
 * Builds real git repositories with shell commands and indexes their commits into a store. Each
 * commit becomes a row under "git:<repository>/@history/" followed by the first 12 characters of
 * its hash, and the head last indexed is kept in the store's meta data. The tests move the history
 * between runs of index() and check that rows and recorded head change together: after an amend,
 * when the repository is gone, and when git itself fails.
 */
#include "core/indexer/repository_history.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

using testing::StoreTest;

// Runs a shell command in the repository; the test fails when it does.
void in_repo(const std::filesystem::path& repo, const std::string& command) {
  // Output is dropped, so a failure shows only the command. The ASSERT leaves this function alone;
  // the calling test goes on.
  const std::string line = "cd '" + repo.string() + "' && " + command + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

// Gives the full hash of the current head, with the line end cut off so that it can be compared
// with the recorded one.
std::string repo_head(const std::filesystem::path& repo) {
  const std::string line = "git -C '" + repo.string() + "' rev-parse HEAD";
  FILE* out = ::popen(line.c_str(), "r");
  char buffer[128] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
  ::pclose(out);
  std::string text(buffer, n);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class RepositoryHistoryTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store->index_now = true;  // no rest between repositories
    repo = dir / "repo";
    std::filesystem::create_directories(repo);
    // The identity is set in the repository itself, so commits work on a machine without a global
    // git identity.
    in_repo(repo, "git init -q -b main . && git config user.name Tester && git config user.email t@example.org");
  }
  // Appends the message to the file so that there is a change to commit; git refuses an empty
  // commit. The message must not contain a single quote.
  void commit(const std::string& message) {
    in_repo(repo, "echo '" + message + "' >> notes.txt && git add notes.txt && git commit -q -m '" + message + "'");
  }
  Result<bool> index() { return index_git_history(*store, {repo.string()}, {}, StopFlag{}); }
  std::int64_t entries() {
    return count("SELECT count(*) FROM files WHERE path LIKE 'git:" + repo.string() + "/@history/%'");
  }
  std::string recorded() {
    auto c = lock_store(*store);
    return store_meta_get(*c, "history:" + repo.string()).value_or("<none>");
  }
  std::filesystem::path repo;
};

TEST_F(RepositoryHistoryTest, CommitsBecomeSearchableEntriesAndHeadIsRecorded) {
  commit("first walrus");
  commit("second narwhal");
  commit("third axolotl");
  auto done = index();
  ASSERT_TRUE(done) << done.error().debug_text();
  EXPECT_FALSE(*done);
  const std::string head = repo_head(repo);
  EXPECT_EQ(entries(), 3);
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path = 'git:" + repo.string() + "/@history/" + head.substr(0, 12) +
                  "' AND has_text = 1 AND size = 0"),
            1);
  EXPECT_EQ(count("SELECT count(*) FROM text WHERE text MATCH 'narwhal'"), 1);
  EXPECT_EQ(recorded(), head);

  // An amended head starts the repository over.
  in_repo(repo, "git commit -q --amend -m 'third rewritten'");
  // The old head is no longer part of the history, so its entry must go while the count stays at
  // three.
  ASSERT_TRUE(index());
  EXPECT_EQ(entries(), 3);
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path LIKE '%/@history/" + head.substr(0, 12) + "'"), 0);
  EXPECT_EQ(recorded(), repo_head(repo));

  // A repository no longer found is forgotten with its head.
  ASSERT_TRUE(index_git_history(*store, {}, {}, StopFlag{}));
  EXPECT_EQ(entries(), 0);
  EXPECT_EQ(recorded(), "<none>");
}

// Commits are dated one second apart, so the oldest date kept tells which ones stayed: of 1 to
// 5000 the newest 2000 are 3001 to 5000.
TEST_F(RepositoryHistoryTest, KeepsTheNewestTwoThousand) {
  std::string stream;
  for (int i = 1; i <= 5000; ++i) {
    const std::string message = "change " + std::to_string(i) + "\n";
    // fast-import reads exactly as many bytes as "data" announces, so the count includes the
    // message's line end: "change 1" and its line end make 9. Each commit takes the branch's
    // current tip as its parent, which makes one line of history without naming parents.
    stream += "commit refs/heads/main\ncommitter T <t@example.org> " + std::to_string(1'600'000'000 + i) +
              " +0000\ndata " + std::to_string(message.size()) + "\n" + message + "\n";
  }
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // git reads it.
  std::ofstream(dir / "stream") << stream;
  in_repo(repo, "git fast-import --quiet < '" + (dir / "stream").string() + "' && git reset -q --hard main");
  ASSERT_TRUE(index());
  EXPECT_EQ(entries(), 2000);
  EXPECT_EQ(count("SELECT min(modified) FROM files WHERE path LIKE 'git:%'"), 1'600'000'000 + 3001);
}

TEST_F(RepositoryHistoryTest, RunsNothingTheRepositoryAsksFor) {
  const auto marker = dir / "gpg-ran";
  const auto program = dir / "fake-gpg";
  std::ofstream(program) << "#!/bin/sh\ntouch '" << marker.string() << "'\nexit 1\n";
  ::chmod(program.c_str(), 0755);
  commit("plain");
  // A commit carrying a signature, made by hand so that no signing runs.
  in_repo(repo,
          "tree=$(git rev-parse HEAD^{tree}) && parent=$(git rev-parse HEAD) && "
          "printf 'tree %s\\nparent %s\\nauthor T <t@example.org> 1600000000 +0000\\ncommitter T <t@example.org> "
          "1600000000 +0000\\ngpgsig -----BEGIN PGP SIGNATURE-----\\n \\n -----END PGP SIGNATURE-----\\n\\nsigned\\n' "
          "\"$tree\" \"$parent\" > ../commit.txt && c=$(git hash-object -t commit -w ../commit.txt) && "
          "git update-ref refs/heads/main \"$c\"");
  // log.showSignature makes git log check signatures with gpg.program, here a script that leaves a
  // marker file. It is set only now, after the commits are made, so that a marker could come only
  // from the indexing.
  in_repo(repo, "git config log.showSignature true && git config gpg.program '" + program.string() +
                    "' && git config core.hooksPath .hooks");
  ASSERT_TRUE(index());
  // The signed commit is indexed like the plain one, without its signature being checked.
  EXPECT_EQ(entries(), 2);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(RepositoryHistoryTest, FailedListingAfterRewriteForgetsTheRecordedHead) {
  commit("one");
  commit("two");
  ASSERT_TRUE(index());
  ASSERT_EQ(entries(), 2);
  in_repo(repo, "git commit -q --amend -m 'two again'");
  // A git whose log fails while every other query works.
  const auto bin = dir / "bin";
  std::filesystem::create_directories(bin);
  // A full path, because the wrapper below is itself called git and comes first on the PATH; by
  // bare name it would start itself again.
  const std::string real_git = "/usr/bin/git";
  std::ofstream(bin / "git") << "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = log ] && exit 1; done\nexec " << real_git
                             << " \"$@\"\n";
  ::chmod((bin / "git").c_str(), 0755);
  testing::ScopedEnv env;
  env.prepend_path(bin);
  // The run as a whole still succeeds when one repository's log fails. The amend has made the old
  // entries stale, so they go, and the head goes with them instead of standing for commits that
  // have no rows.
  ASSERT_TRUE(index());
  EXPECT_EQ(entries(), 0);
  EXPECT_EQ(recorded(), "<none>");
}

}  // namespace
}  // namespace quendral

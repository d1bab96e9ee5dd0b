#include "core/vcs/svn_backend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/vcs/detect_vcs.h"
#include "core/vcs/server_gate.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/vcs/allowed_servers.h"
#include "tests/vcs/svn_fixture.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;

TEST(SvnBackend, RevisionTextsAndEscapes) {
  EXPECT_EQ(*parse_svn_revision("r12"), 12u);
  // The plus and the leading zeros are accepted and the digits are read as decimal: r+0012 is 12,
  // not octal 10.
  EXPECT_EQ(*parse_svn_revision("r+0012"), 12u);
  for (const char* bad : {"12", "rev12", "r", "r-1", "r1x"}) {
    Result<std::uint64_t> n = parse_svn_revision(bad);
    ASSERT_FALSE(n) << bad;
    // The error carries the rejected text unchanged, so a message can show what was typed.
    EXPECT_EQ(*n.error().msg().arg("rev"), bad);
  }
  // The slash stays because it separates the parts of a path. The @ must be escaped, since svn
  // reads what follows the last @ of a target as a revision. The é is escaped byte by byte, C3 and
  // then A9.
  EXPECT_EQ(url_path_escape("a b/c@d~e_\xc3\xa9"), "a%20b/c%40d~e_%C3%A9");
}

// The server is asked only after the yes; then the history, the files, the
// changes and the copy of a revision come through svn.
TEST(SvnBackend, HistoryFromTheServerAfterTheYes) {
  testing::SvnCheckout co({{"a.txt", "alpha\n"}, {"dir/b.txt", "beta\n"}, {"at@home.txt", "at\n"}});
  testing::ScopedEnv env;
  env.set("HOME", (co.dir / "home").string());
  const Vcs& backend = detect_vcs(co.wc / "dir");
  ASSERT_EQ(backend.name(), "svn");
  testing::AllowedServers allowed;

  // The allowed list is still empty, so the call fails before svn is asked, and the error names
  // the server in question.
  Result<CommitList> refused = backend.commits(co.wc, ".", 50);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().msg().key, "vcs.server_not_asked");
  EXPECT_EQ(*refused.error().msg().arg("server"), co.url);
  EXPECT_EQ(backend.branches(co.wc).error().msg().key, "vcs.on_server");

  allowed.set({co.url});
  testing::write_file(co.wc / "a.txt", "alpha two\n");
  co.svn({"commit", "-q", "-m", "second", co.wc.string()});
  // The commit raises only a.txt to r2. The update brings the folder itself there too, as svn by
  // default starts the log of a working copy path at that path's own revision.
  co.svn({"update", "-q", co.wc.string()});

  // A limit of 1 against two revisions gives the newest row and sets truncated; the limit of 50
  // below gives both and leaves it unset.
  Result<CommitList> list = backend.commits(co.wc, ".", 1);
  ASSERT_TRUE(list) << list.error().debug_text();
  ASSERT_EQ(list->rows.size(), 1u);
  EXPECT_EQ(list->rows[0].id, "r2");
  EXPECT_EQ(list->rows[0].subject, "second");
  EXPECT_TRUE(list->truncated) << "one more exists";
  list = backend.commits(co.wc, ".", 50);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->rows.size(), 2u);
  EXPECT_FALSE(list->truncated);
  EXPECT_EQ(list->rows[1].subject, "first");

  Result<CommitRow> info = backend.commit_info(co.wc, "r0001");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->id, "r1");
  EXPECT_FALSE(backend.commit_info(co.wc, "r99"));

  Result<std::vector<TreeEntry>> top = backend.list_tree(co.wc, "r1", "");
  ASSERT_TRUE(top) << top.error().debug_text();
  EXPECT_EQ(top->size(), 3u);
  Result<FileBytes> old = backend.read_file_at(co.wc, "r1", "a.txt", 1000);
  ASSERT_TRUE(old);
  // The working file now holds "alpha two", so these bytes can only come from r1.
  EXPECT_EQ(old->bytes, "alpha\n");
  Result<FileBytes> at = backend.read_file_at(co.wc, "r1", "at@home.txt", 1000);
  ASSERT_TRUE(at) << "an @ in the name is not a revision";
  EXPECT_EQ(at->bytes, "at\n");

  Result<CommitDiff> diff = backend.commit_diff(co.wc, "r2", "");
  ASSERT_TRUE(diff);
  EXPECT_NE(diff->bytes.find("+alpha two"), std::string::npos);
  EXPECT_FALSE(diff->note);

  HistoryLocation where;
  where.repo_dir = co.wc;
  where.inner = "dir";
  const fs::path out = co.dir / "out";
  ASSERT_TRUE(backend.copy_out(where, "r1", out, UINT64_MAX));
  EXPECT_EQ(testing::read_file(out / "b.txt"), "beta\n");
  struct stat st {};
  ASSERT_EQ(::stat((out / "b.txt").c_str(), &st), 0);
  // The copy gets the time of the r1 commit, not the time at which it was written.
  EXPECT_EQ(st.st_mtime, info->time);
  Status again = backend.copy_out(where, "r1", out, UINT64_MAX);
  EXPECT_FALSE(again) << "an existing file stops the copy";

  where.inner = "a.txt";
  // The file has 10 bytes at r2, which is over the limit of 3.
  Status capped = backend.copy_out(where, "r2", co.dir / "small.txt", 3);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().msg().key, "drag.too_much");

  // This folder does not exist, so svn cannot be found at all. It comes last because every svn
  // call after it would fail.
  env.set("PATH", (co.dir / "nothing").string());
  Result<CommitList> missing = backend.commits(co.wc, ".", 50);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().msg().key, "notice.wc_tool_missing");
}

// An old revision of a renamed file lives under its old name. A lookup that
// fails falls back to today's name for this call only: once the server
// answers, the old name is found.
TEST(SvnBackend, AFailedUrlLookupIsAskedAgain) {
  testing::SvnCheckout co({{"old.txt", "text\n"}});
  co.svn({"move", "-q", (co.wc / "old.txt").string(), (co.wc / "new.txt").string()});
  co.svn({"commit", "-q", "-m", "rename", co.wc.string()});
  co.svn({"update", "-q", co.wc.string()});
  testing::AllowedServers allowed;
  allowed.set({co.url});

  testing::ScopedEnv env;
  env.set("HOME", (co.dir / "home").string());
  const fs::path failing = co.dir / "failing-bin";
  fs::create_directories(failing);
  testing::write_file(failing / "svn", "#!/bin/sh\nexit 1\n");
  fs::permissions(failing / "svn", fs::perms::owner_all);
  // Copied before PATH is replaced, so the real svn can be found again. The default covers an
  // unset PATH, as a std::string cannot be made from null.
  const std::string path_before = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";

  env.set("PATH", failing.string());
  Result<std::string> fallback = svn_url_at(co.wc / "new.txt", 1, "");
  ASSERT_TRUE(fallback) << fallback.error().debug_text();
  EXPECT_EQ(*fallback, co.url + "/trunk/new.txt@1");

  env.set("PATH", path_before);
  // Same arguments as before: had the fallback been remembered, new.txt would come back here
  // instead of old.txt.
  Result<std::string> found = svn_url_at(co.wc / "new.txt", 1, "");
  ASSERT_TRUE(found) << found.error().debug_text();
  EXPECT_EQ(*found, co.url + "/trunk/old.txt@1");
}

}  // namespace
}  // namespace quendral::vcs

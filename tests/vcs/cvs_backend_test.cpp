/*
 * Drives the CVS backend from end to end on repositories made with the real cvs: history, tree,
 * file contents, diff and copying a commit out. The server has to be allowed before history can be
 * read, even when it is a local folder, so each test stores that permission first or shows the
 * refusal. Commit ids taken from the list are then passed to the other calls.
 */
#include "core/vcs/cvs_backend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/vcs/detect_vcs.h"
#include "core/vcs/server_gate.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/vcs/allowed_servers.h"
#include "tests/vcs/cvs_fixture.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::vcs {
namespace {

namespace fs = std::filesystem;

using testing::CvsCheckout;

TEST(CvsBackend, HistoryOfALocalRepository) {
  CvsCheckout co({"a.c", "lib/x.c", "lib/y.c"});
  testing::ScopedEnv env;
  // Set before the backend is used, so that settings in the real home folder cannot change the
  // result.
  env.set("HOME", (co.dir / "home").string());
  const Vcs& backend = detect_vcs(co.wc / "lib");
  ASSERT_EQ(backend.name(), "cvs");
  testing::AllowedServers allowed;
  // Nothing is allowed yet, so the first call fails and its error names the server. That same
  // text, here the repository's path, is what has to be stored as allowed.
  Result<CommitList> refused = backend.commits(co.wc, ".", 50);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().msg().key, "vcs.server_not_asked");
  const std::string server = *refused.error().msg().arg("server");
  EXPECT_EQ(server, (co.dir / "repo").string());
  allowed.set({server});

  for (const char* f : {"a.c", "lib/x.c", "lib/y.c"}) testing::write_file(co.wc / f, std::string(f) + " two\n");
  co.cvs(co.wc, {"commit", "-m", "three at once"});

  Result<CommitList> list = backend.commits(co.wc, ".", 50);
  ASSERT_TRUE(list) << list.error().debug_text();
  // The import makes 1.1 and the vendor revision 1.1.1.1 of every file
  // under one commit id: one commit, named by the first of them.
  ASSERT_EQ(list->rows.size(), 2u);
  EXPECT_EQ(list->rows[0].subject, "three at once");
  EXPECT_EQ(list->rows[1].subject, "Initial revision");
  const std::string id = list->rows[0].id;

  // Both commits touch lib, so a limit of 1 leaves one out and the list says so.
  Result<CommitList> lib = backend.commits(co.wc, "lib", 1);
  ASSERT_TRUE(lib);
  EXPECT_EQ(lib->rows.size(), 1u);
  EXPECT_TRUE(lib->truncated);

  // The first 12 characters of an id are enough to find the commit. An empty path means the top,
  // where lib stands as one entry without its files.
  Result<std::vector<TreeEntry>> top = backend.list_tree(co.wc, id.substr(0, 12), "");
  ASSERT_TRUE(top);
  EXPECT_EQ(*top, (std::vector<TreeEntry>{{"a.c", "blob", 0}, {"lib", "tree", 0}}));

  // The older commit still gives the text the fixture imported, the file's name and a line end,
  // not the later " two".
  Result<FileBytes> old = backend.read_file_at(co.wc, list->rows[1].id, "lib/x.c", 1000);
  ASSERT_TRUE(old) << old.error().debug_text();
  EXPECT_EQ(old->bytes, "lib/x.c\n");
  EXPECT_EQ(backend.read_file_at(co.wc, id, "nope.c", 10).error().msg().key, "history.not_in_commit");

  Result<CommitDiff> diff = backend.commit_diff(co.wc, id, "lib");
  ASSERT_TRUE(diff) << diff.error().debug_text();
  EXPECT_NE(diff->bytes.find("+lib/x.c two"), std::string::npos);
  EXPECT_EQ(diff->bytes.find("a.c two"), std::string::npos) << "only below the path";

  HistoryLocation where;
  where.repo_dir = co.wc;
  const fs::path out = co.dir / "out";
  ASSERT_TRUE(backend.copy_out(where, id, out, UINT64_MAX));
  EXPECT_EQ(testing::read_file(out / "lib" / "y.c"), "lib/y.c two\n");
  struct stat st {};
  ASSERT_EQ(::stat((out / "lib" / "y.c").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, list->rows[0].time);
  // Adding a file to a folder changes the folder's time, so folders can get the commit's time only
  // after their contents are written.
  ASSERT_EQ(::stat((out / "lib").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, list->rows[0].time);
  EXPECT_FALSE(fs::exists(co.wc / "CVS" / "Entries.Backup")) << "nothing written into the working copy";
}

TEST(CvsBackend, ALargeCommitShowsTwoHundredFiles) {
  std::vector<std::string> files;
  // Counting from 1000 gives each name four digits, so the order by name is the order by number:
  // f1000.c to f1249.c.
  for (int i = 0; i < 250; ++i) files.push_back("f" + std::to_string(1000 + i) + ".c");
  CvsCheckout co(files);
  for (const std::string& f : files) testing::write_file(co.wc / f, f + " changed\n");
  co.cvs(co.wc, {"commit", "-m", "all of them"});
  const std::string server = (co.dir / "repo").string();
  testing::AllowedServers allowed;
  allowed.set({server});
  Result<CommitList> list = cvs_backend().commits(co.wc, ".", 10);
  ASSERT_TRUE(list);
  Result<CommitDiff> diff = cvs_backend().commit_diff(co.wc, list->rows[0].id, "");
  ASSERT_TRUE(diff) << diff.error().debug_text();
  ASSERT_TRUE(diff->note);
  EXPECT_EQ(diff->note->key, "history.diff_cut");
  // The first 200 names end at f1199.c, so that one is in the diff and f1200.c is the first left
  // out. The cut is a note on a successful result, not an error.
  EXPECT_NE(diff->bytes.find("f1199.c changed"), std::string::npos);
  EXPECT_EQ(diff->bytes.find("f1200.c changed"), std::string::npos);
}

}  // namespace
}  // namespace quendral::vcs

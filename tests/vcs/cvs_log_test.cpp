/*
 * Checks how the text of "cvs log" becomes commits. CVS numbers each file on its own, so
 * read_cvs_log first reads single revisions and then groups them: by commit id where there is one,
 * otherwise by author, message and time. The tests write logs with file_log, and grouped turns the
 * result back into file names. The last tests use such a log to find the files that existed at a
 * commit, and check the step from a revision to the one before it.
 */
#include "core/vcs/cvs_log.h"

#include <gtest/gtest.h>

#include <string>

#include "core/vcs/cvs_backend.h"

namespace quendral::vcs {
namespace {

// One file's section of "cvs log -N" with its revisions.
struct LogRevision {
  const char* number;
  const char* date;
  const char* author;
  const char* message;
  // Put on the date line after "state: Exp;", so it needs its own leading spaces and closing
  // semicolon. A second state given here takes the place of the first.
  const char* extra = "";
};
// Each revision is closed by a line of dashes, the last one too, so the reader meets dashes
// directly followed by the line of equal signs.
std::string file_log(const char* file, std::initializer_list<LogRevision> revisions) {
  std::string out = std::string("\nRCS file: /cvs/") + file + ",v\nWorking file: " + file +
                    "\nhead: 1.1\ndescription:\n----------------------------\n";
  for (const LogRevision& r : revisions) {
    out += std::string("revision ") + r.number + "\ndate: " + r.date + ";  author: " + r.author +
           ";  state: Exp;" + r.extra + "\n" + r.message + "\n----------------------------\n";
  }
  out += "=============================================================================\n";
  return out;
}

// A commit holds positions in log.revisions, not the revisions themselves; they are looked up here
// so that a test can compare names.
std::vector<std::vector<std::string>> grouped(const CvsLog& log) {
  std::vector<std::vector<std::string>> out;
  for (const CvsCommit& c : log.commits) {
    std::vector<std::string> files;
    for (std::size_t r : c.revisions) files.push_back(log.revisions[r].file);
    out.push_back(files);
  }
  return out;
}

TEST(CvsLog, GroupsByTheWindowFromTheNewestRevision) {
  // The newest is 120 seconds after b.c and 360 after c.c. Although b.c and c.c are only 240
  // seconds apart, c.c stays out, because the 300 seconds count from the newest revision and not
  // from the neighbour.
  const std::string out = file_log("a.c", {{"1.3", "2024-03-01 12:06:00 +0000", "ann", "fix"}}) +
                          file_log("b.c", {{"1.2", "2024-03-01 12:04:00 +0000", "ann", "fix"}}) +
                          file_log("c.c", {{"1.1", "2024-03-01 12:00:00 +0000", "ann", "fix"}});
  const CvsLog log = read_cvs_log(out);
  EXPECT_EQ(grouped(log), (std::vector<std::vector<std::string>>{{"a.c", "b.c"}, {"c.c"}}));

  const CvsLog edge300 = read_cvs_log(file_log("a.c", {{"1.2", "2024/03/01 12:05:00", "ann", "m"}}) +
                                      file_log("b.c", {{"1.1", "2024/03/01 12:00:00", "ann", "m"}}));
  EXPECT_EQ(edge300.commits.size(), 1u) << "300 seconds apart";
  const CvsLog edge301 = read_cvs_log(file_log("a.c", {{"1.2", "2024/03/01 12:05:01", "ann", "m"}}) +
                                      file_log("b.c", {{"1.1", "2024/03/01 12:00:00", "ann", "m"}}));
  EXPECT_EQ(edge301.commits.size(), 2u) << "301 seconds apart";
  // The same second and message are not enough when the authors differ.
  const CvsLog other_author = read_cvs_log(file_log("a.c", {{"1.2", "2024/03/01 12:00:00", "ann", "m"}}) +
                                           file_log("b.c", {{"1.1", "2024/03/01 12:00:00", "bob", "m"}}));
  EXPECT_EQ(other_author.commits.size(), 2u);
}

TEST(CvsLog, CommitIdsWinOverTheWindow) {
  // X1 spans a whole hour and is still one commit, while X2 matches a.c in time, author and
  // message and still stands alone.
  const std::string out =
      file_log("a.c", {{"1.2", "2024-03-01 12:00:00 +0000", "ann", "m", "  commitid: X1;"}}) +
      file_log("b.c", {{"1.2", "2024-03-01 12:00:00 +0000", "ann", "m", "  commitid: X2;"}}) +
      file_log("c.c", {{"1.4", "2024-03-01 13:00:00 +0000", "ann", "m", "  commitid: X1;"}});
  const CvsLog log = read_cvs_log(out);
  ASSERT_EQ(log.commits.size(), 2u);
  EXPECT_EQ(log.commits[0].row.id, "X1");
  // Inside a commit the newest revision comes first: c.c at 13:00, then a.c at 12:00.
  EXPECT_EQ(grouped(log)[0], (std::vector<std::string>{"c.c", "a.c"}));
  EXPECT_EQ(log.commits[1].row.id, "X2");
}

TEST(CvsLog, ReadsDatesMessagesAndOddLines) {
  // Three revisions are usable. 1.1 lies before 1970, 1.x is not a revision number, and 2.1 and
  // 2.2 have no date, so these four are dropped without spoiling the rest.
  const std::string out =
      "Working file: dir\\sub\\a.c\n"
      "revision 1.4\tlocked by: ann;\ndate: 2004/05/14 12:34:56;  author: ann;  state: dead;\n"
      "branches:  1.4.2;\nbody\nbranches: kept\n----------------------------\n"
      "revision 1.3\ndate: 2004-05-14 14:34:56 +0200;  author: bob;\nm\n----------------------------\n"
      "revision 1.2\ndate: 2004-05-14 12:34:56 +0000;  author: cy;\nm\n----------------------------\n"
      "revision 1.1\ndate: 1969-12-31 23:59:59 +0000;  author: old;\nold\n----------------------------\n"
      "revision 1.x\ndate: 2004-05-14 12:34:56 +0000;  author: bad;\nbad\n"
      "=============================================================================\n"
      "revision 2.1\nnot a date\nrevision 2.2\n";
  const CvsLog log = read_cvs_log(out);
  ASSERT_EQ(log.revisions.size(), 3u);
  for (const CvsRevision& r : log.revisions) {
    // Three spellings of one moment: slashes without a zone are read as UTC, and 14:34:56 +0200 is
    // 12:34:56 UTC.
    EXPECT_EQ(r.time, 1084538096) << r.author;
    EXPECT_EQ(r.file, "dir/sub/a.c");
  }
  EXPECT_EQ(log.revisions[0].revision, "1.4");
  EXPECT_TRUE(log.revisions[0].dead);
  // The "branches:" line right below the date belongs to the log and is removed; the same word
  // further down is part of the message.
  EXPECT_EQ(log.revisions[0].message, "body\nbranches: kept");
  EXPECT_EQ(log.revisions[1].author, "bob");
}

TEST(CvsLog, SyntheticIdsAreStable) {
  const std::string out = file_log("a.c", {{"1.1", "2024/03/01 12:00:00", "ann", "first\r\nmore"}});
  const CvsLog one = read_cvs_log(out);
  // Without a commitid the id is computed from the revision's data, so reading the same log twice
  // must give the same id, or one remembered from an earlier read would no longer be found.
  const CvsLog two = read_cvs_log(out);
  ASSERT_EQ(one.commits.size(), 1u);
  EXPECT_EQ(one.commits[0].row.id, two.commits[0].row.id);
  EXPECT_EQ(one.commits[0].row.id.size(), 16u);
  EXPECT_EQ(one.commits[0].row.id, cvs_synthetic_id(1709294400, "ann", "first\nmore")) << "the log's \\r is gone";
  EXPECT_EQ(one.commits[0].row.subject, "first");
  // Joined together both pairs read "abc", so the id has to take in where the author ends and the
  // message begins.
  EXPECT_NE(cvs_synthetic_id(1, "a", "bc"), cvs_synthetic_id(1, "ab", "c"));
}

TEST(CvsBackendParts, FilesAtACommit) {
  // The commits, newest first, are new, later, branch, mid, gone, vendor and start, so mid has
  // index 3 and branch index 2.
  const std::string out =
      file_log("a.c", {{"1.3", "2024/03/05 00:00:00", "ann", "later"}, {"1.2", "2024/03/03 00:00:00", "ann", "mid"},
                       {"1.1", "2024/03/01 00:00:00", "ann", "start"}}) +
      file_log("lib/x.c", {{"1.2.2.1", "2024/03/04 00:00:00", "bob", "branch"},
                           {"1.1.1.2", "2024/03/02 00:00:00", "ven", "vendor"},
                           {"1.1", "2024/03/01 00:00:00", "ann", "start"}}) +
      file_log("lib/y.c", {{"1.2", "2024/03/02 12:00:00", "ann", "gone", "  state: dead;"},
                           {"1.1", "2024/03/01 00:00:00", "ann", "start"}}) +
      file_log("new.c", {{"1.1", "2024/03/06 00:00:00", "ann", "new"}});
  const CvsLog log = read_cvs_log(out);
  auto files_of = [&](const std::string& id) {
    std::vector<std::string> out;
    Result<std::vector<const CvsRevision*>> files = cvs_files_at_commit(log, id);
    for (const CvsRevision* r : *files) out.push_back(r->file + "@" + r->revision);
    return out;
  };
  EXPECT_EQ(log.commits[3].row.subject, "mid");
  // At mid, March 3, each file has its newest revision up to then: the vendor one of March 2 for
  // x.c. y.c is already dead and new.c does not exist yet.
  EXPECT_EQ(files_of(log.commits[3].row.id), (std::vector<std::string>{"a.c@1.2", "lib/x.c@1.1.1.2"}));
  EXPECT_EQ(log.commits[2].row.subject, "branch");
  // One commit later x.c moves to its branch revision, while a.c stays at 1.2 because 1.3 is from
  // March 5. The id is shortened to show that a prefix is enough.
  EXPECT_EQ(files_of(log.commits[2].row.id.substr(0, 12)),
            (std::vector<std::string>{"a.c@1.2", "lib/x.c@1.2.2.1"}));

  EXPECT_FALSE(find_cvs_commit(log, "zzz"));
  // An empty id is a prefix of each id, so it has to be refused explicitly and not match the first
  // commit.
  EXPECT_EQ(find_cvs_commit(log, "").error().msg().key, "vcs.no_commit");
}

TEST(CvsBackendParts, PreviousRevisions) {
  const struct {
    const char* revision;
    std::optional<std::string> previous;
  } cases[] = {{"1.5", "1.4"},         {"1.2.2.3", "1.2.2.2"}, {"1.2.2.1", "1.2"}, {"1.1.1.1", "1.1"},
               {"1.1", std::nullopt}, {"1.0", std::nullopt},  {"1.x", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(cvs_previous_revision(c.revision), c.previous) << c.revision;
}

}  // namespace
}  // namespace quendral::vcs

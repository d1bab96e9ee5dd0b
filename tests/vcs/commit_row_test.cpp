/*
 * Feeds hand-written records to the two parsers that turn git's output into a CommitRow, and
 * checks the short form made from a row. Fields are divided by the byte 0x1f, and the last one,
 * the subject, may contain that byte itself. Literals are split after an escape where a hex digit
 * follows, since C++ would otherwise read that digit as part of the escape.
 */
#include "core/vcs/commit_row.h"

#include <gtest/gtest.h>

#include <string>

namespace quendral::vcs {
namespace {

TEST(ParseCommitRow, ReadsIdTimeAuthorAndSubject) {
  std::optional<CommitRow> row = parse_commit_row("\x1e\n0123abc\x1f" "1600000000\x1f" "Ada L\x1fSubject \x1f with separator");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->id, "0123abc");
  EXPECT_EQ(row->time, 1600000000);
  EXPECT_EQ(row->author, "Ada L");
  EXPECT_EQ(row->subject, "Subject \x1f with separator");
  EXPECT_TRUE(row->parents.empty());
  EXPECT_EQ(row->side, CommitSide::Neither);

  // The subject may be missing altogether, and a plus sign before the time is accepted.
  std::optional<CommitRow> short_row = parse_commit_row("\x1e\nabc\x1f+5\x1f" "Ada");
  ASSERT_TRUE(short_row);
  EXPECT_EQ(short_row->author, "Ada");
  EXPECT_EQ(short_row->subject, "");
  EXPECT_EQ(short_row->time, 5);

  // In order: nothing, an id alone, no author, a negative time, a letter in the time, a sign
  // without digits, and a number beyond 64 bits.
  for (const char* bad : {"", "abc", "abc\x1f" "1600000000", "abc\x1f" "-1\x1f" "Ada", "abc\x1f" "12x\x1f" "Ada",
                          "abc\x1f" "+\x1f" "Ada", "abc\x1f" "99999999999999999999\x1f" "Ada"})
    EXPECT_FALSE(parse_commit_row(bad)) << bad;
}

TEST(ParseCommitRow, MakesTheShortForm) {
  CommitRow row;
  row.id = "0123456789";
  row.author = "Ada";
  row.subject = "Fix";
  row.time = 42;
  // The id is cut to seven characters; a shorter one, as below, stays whole.
  EXPECT_EQ(commit_summary_of(row), (CommitSummary{"Ada", "0123456", "Fix", 42}));
  row.id = "abc";
  EXPECT_EQ(commit_summary_of(row).short_id, "abc");
}

TEST(ParseGraphRecord, ReadsParentsRefsAndSide) {
  // The double space between the parents must not give an empty third one.
  std::optional<CommitRow> row = parse_graph_record(
      "\n\nc0ffee\x1f" "1700000000\x1f" "Ada\x1f" "p1  p2\x1f" "HEAD -> main, origin/main, tag: v1\x1f<\x1f"
      "Merge \x1f it");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->id, "c0ffee");
  EXPECT_EQ(row->parents, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(row->refs, (std::vector<std::string>{"HEAD -> main", "origin/main", "tag: v1"}));
  EXPECT_EQ(row->side, CommitSide::Ahead);
  EXPECT_EQ(row->subject, "Merge \x1f it");

  std::optional<CommitRow> bare = parse_graph_record("id\x1f" "1\x1f" "A\x1f\x1f\x1f>");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->parents.empty());
  EXPECT_TRUE(bare->refs.empty());
  EXPECT_EQ(bare->side, CommitSide::Behind);
  EXPECT_EQ(bare->subject, "");

  // Bytes that are not valid UTF-8, a stray 0xff and a 0xc3 without its second byte, each become
  // one replacement character.
  std::optional<CommitRow> broken = parse_graph_record("id\x1f" "1\x1f" "A\xff\x1f" "p\x1f\x1f>\x1f" "s\xc3");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->author, "A\uFFFD");
  EXPECT_EQ(broken->parents, (std::vector<std::string>{"p"}));
  EXPECT_EQ(broken->subject, "s\uFFFD");

  EXPECT_FALSE(parse_graph_record("id\x1f" "1\x1f" "A\x1f\x1f")) << "no side mark";
  EXPECT_FALSE(parse_graph_record("id\x1f\x1f" "A\x1f\x1f\x1f\x1fs")) << "an empty time";
}

}  // namespace
}  // namespace quendral::vcs

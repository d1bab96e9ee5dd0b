#include "core/vcs/log_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "tests/vcs/git_fixture.h"

namespace quendral::vcs {
namespace {

using testing::GitRepo;

std::string header(const std::string& id, const std::string& time, const std::string& body) {
  return "\x1e" + id + "\x1f" + time + "\x1f" + "Ada\x1f" + "2021-03-04\x1f" + body;
}

std::vector<LogRecord> read_pieces(std::initializer_list<std::string> pieces) {
  LogRecordReader reader;
  for (const std::string& p : pieces) reader.piece(p);
  return reader.take();
}

TEST(LogRecordReader, MakesASearchableTextPerCommit) {
  const std::vector<LogRecord> records =
      read_pieces({header("0123456789abcdef", "1614834367 +0100", "Fix the reader\n\nLonger words.\n\n\n"),
                   "\nsrc/reader.c", "docs/readme", "", header("abcde", "12ab", "Second")});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, "0123456789abcdef");
  EXPECT_EQ(records[0].time, 1614834367u) << "the number before the space";
  EXPECT_EQ(records[0].text,
            "commit 0123456 \u00b7 Ada \u00b7 2021-03-04\nFix the reader\n\nLonger words.\nsrc/reader.c\ndocs/readme");
  EXPECT_EQ(records[1].time, 0u) << "letters give 0, the record stays";
  EXPECT_EQ(records[1].text, "commit abcde \u00b7 Ada \u00b7 2021-03-04\nSecond") << "a short id whole";
}

TEST(LogRecordReader, SkipsWhatDoesNotReadAndCapsTheNames) {
  std::vector<std::string> pieces = {"orphan name", header("aaaa", "1", "one")};
  for (int i = 0; i < 250; ++i) pieces.push_back("f" + std::to_string(i));
  pieces.push_back("\x1e" "bad\x1f" "only three\x1f" "fields");  // a message holding 0x1F
  pieces.push_back("late name");
  LogRecordReader reader;
  for (const std::string& p : pieces) reader.piece(p);
  const std::vector<LogRecord> records = reader.take();
  ASSERT_EQ(records.size(), 1u);
  const std::string& text = records[0].text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 201) << "the message, then 200 names, each on a line";
  EXPECT_EQ(text.find("late name"), std::string::npos);
  EXPECT_EQ(text.find("orphan"), std::string::npos);
}

TEST(ReadLogRecords, ALogStillRunningAtTheLimitGivesWhatItWrote) {
  ProcessCommand command("sh");
  command.arg("-c").arg("printf '\\036a1\\0371\\037x\\037y\\037one\\000\\036a2\\0372\\037x\\037y\\037two\\000'; "
                        "exec sleep 30");
  const auto start = std::chrono::steady_clock::now();
  Result<std::vector<LogRecord>> records = read_log_records(command, std::chrono::milliseconds(300));
  ASSERT_TRUE(records);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[1].id, "a2");

  Result<std::vector<LogRecord>> missing = read_log_records(ProcessCommand("/nonexistent/git"));
  EXPECT_FALSE(missing);
}

TEST(GitCommitMessages, ReadsTheCommitsBetweenTwoHeads) {
  GitRepo repo;
  repo.write("a.txt", "a");
  const std::string first = repo.commit("First commit", "2020-01-02T03:04:05Z");
  repo.write("b/c.txt", "c");
  repo.write("a.txt", "changed");
  const std::string second = repo.commit("Second commit\n\nWith a body.", "2021-01-02T03:04:05Z");

  Result<std::vector<LogRecord>> all = git_commit_messages(repo.root(), "HEAD", std::nullopt, 2000);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].id, second);
  EXPECT_EQ((*all)[0].time, 1609556645u);
  EXPECT_EQ((*all)[0].text, "commit " + second.substr(0, 7) +
                                " \u00b7 Ada \u00b7 2021-01-02\nSecond commit\n\nWith a body.\na.txt\nb/c.txt");

  Result<std::vector<LogRecord>> since = git_commit_messages(repo.root(), second, first, 2000);
  ASSERT_TRUE(since);
  ASSERT_EQ(since->size(), 1u);
  EXPECT_EQ((*since)[0].id, second);

  EXPECT_TRUE(git_commit_messages(repo.root(), second, second, 2000)->empty());
  EXPECT_TRUE(git_commit_messages(repo.root(), "HEAD", std::nullopt, 0)->empty());
  EXPECT_TRUE(git_commit_messages(repo.root(), "no-such-rev", std::nullopt, 10)->empty())
      << "a failing log writes nothing";
}

}  // namespace
}  // namespace quendral::vcs

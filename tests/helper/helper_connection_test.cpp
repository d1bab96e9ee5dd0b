/*
 * Drives a HelperConnection against a FakeHelper whose callback supplies the text sent back for a
 * request. The first two tests send a raw request line and read with read_reply_line, which
 * appends to the caller's string; the last uses round_trip and compares the decoded Reply.
 */
#include "core/helper/helper_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_helper.h"
#include "tests/support/scratch.h"

namespace quendral::helper {
namespace {

using quendral::testing::FakeHelper;
using quendral::testing::ScratchDir;

std::string line_of(std::size_t length, char fill) {
  std::string line(length, fill);
  // Marks fall at 97, 194, 291 and so on. As 97 shares no factor with a power of two, chunks of
  // such sizes begin at differing points of the pattern, so swapped ones show.
  for (std::size_t i = 97; i < length; i += 97) line[i] = 'x';  // not one repeated byte
  return line;
}

// Lines around the reader's buffer and far beyond it, each followed in the
// same send by a short line: every line comes back whole, in order, and the
// short one is not lost in a long line's receive.
TEST(HelperConnection, ReadsLinesOfAnyLengthAndWhatFollowsThem) {
  const std::vector<std::size_t> lengths = {0,     1,      kHelperReaderBuffer - 1, kHelperReaderBuffer,
                                            kHelperReaderBuffer + 1, 100'000, kHelperLongLineWindow + 12345};
  ScratchDir cache;
  // Steps once per callback, so the loop below must send exactly one request per length to stay in
  // step.
  std::size_t asked = 0;
  FakeHelper helper(cache.path(), [&](const Request&, int) -> std::optional<std::string> {
    return line_of(lengths[asked++], 'a') + "\nshort é\n" + line_of(3, 'b');
  });
  auto connection = HelperConnection::open(helper.port());
  ASSERT_TRUE(connection.ok());
  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(connection->send_line("{\"op\":\"status\"}\n").ok());
    for (const std::string& want : {line_of(length, 'a'), std::string("short é"), line_of(3, 'b')}) {
      // Text already present must survive and stay out of the count: "short é" is 8 bytes, so the
      // read returns 9 and the string holds 14.
      std::string line = "kept:";
      auto got = read_reply_line(*connection, line);
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(*got, want.size() + 1);
      EXPECT_TRUE(line == "kept:" + want + "\n") << line.size();
    }
  }
}

TEST(HelperConnection, ALongLineThatIsNotUtf8IsRefusedWhole) {
  ScratchDir cache;
  FakeHelper helper(cache.path(), [](const Request&, int) -> std::optional<std::string> {
    std::string line = line_of(200'000, 'a');
    // 0xFF occurs nowhere in UTF-8, and here 150,000 good bytes precede it.
    line[150'000] = '\xFF';
    return line;
  });
  auto connection = HelperConnection::open(helper.port());
  ASSERT_TRUE(connection.ok());
  ASSERT_TRUE(connection->send_line("{\"op\":\"status\"}\n").ok());
  std::string line = "kept";
  EXPECT_FALSE(read_reply_line(*connection, line).ok());
  // None of those good bytes may reach the caller's string.
  EXPECT_EQ(line, "kept");
}

// A long list of hits through the whole exchange.
TEST(HelperConnection, RoundTripBringsBackALongListOfHits) {
  Results results;
  for (int i = 0; i < 20'000; ++i)
    results.hits.push_back(Hit{"/home/someone/reports/report " + std::to_string(i) + ".txt", i % 3 == 0, {}, {}});
  results.total = 20'000;
  std::string reply_line;
  ASSERT_TRUE(write_reply_json(Reply{results}, reply_line).ok());
  ScratchDir cache;
  FakeHelper helper(cache.path(), [&](const Request&, int) -> std::optional<std::string> { return reply_line; });
  auto connection = HelperConnection::open(helper.port());
  ASSERT_TRUE(connection.ok());
  // The second pass would fail if the first left part of its reply unread.
  for (int twice = 0; twice < 2; ++twice) {
    auto reply = round_trip(*connection, Request{Request::Search{"report", std::nullopt, 100'000}});
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(*reply, Reply{results});
  }
}

}  // namespace
}  // namespace quendral::helper

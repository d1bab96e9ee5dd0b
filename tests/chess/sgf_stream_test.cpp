// Go collections read as events straight from a compressed stream: the same
// events as the tokenizer gives over the decoded text in memory, offsets on
// the caller's scale, values that straddle the stream's buffer, and a
// damaged stream that ends in an error after what it delivered.

#include "core/chess/sgf_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "core/chess/record_files.h"
#include "core/games/sgf_events.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral::chess {
namespace {

using testing::ScratchDir;
using testing::write_file;

// Two game trees, the second with a comment far longer than one buffer.
std::string collection() {
  std::string long_comment(20000, 'x');
  long_comment[9000] = '\\';
  long_comment[9001] = ']';
  return "junk (;GM[1]PB[Alpha]AddBlack[aa][bb]\n;B[pd];W[dp])\n"
         "(;GM[1]PW[Beta]C[" + long_comment + "];B[qq]C[a \\] b](;W[aa])(;W[bb]))\n";
}

std::string gzip_pieces(const ScratchDir& dir, const std::string& text) {
  const std::string d = dir.path().string();
  const std::size_t half = text.size() / 2;
  write_file(dir / "a.sgf", text.substr(0, half));
  write_file(dir / "b.sgf", text.substr(half));
  const std::string out = d + "/games.sgf.gz";
  const std::string command = "gzip -c < '" + d + "/a.sgf' > '" + out + "' && gzip -c < '" + d + "/b.sgf' >> '" + out + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return out;
}

std::vector<SgfEvent> events_in_memory(const std::string& text, bool keep_values) {
  SgfText reader(text);
  std::vector<SgfEvent> out;
  for (;;) {
    out.push_back(next_sgf_event(reader, keep_values));
    if (out.back().kind == SgfEventKind::End || out.back().kind == SgfEventKind::ReadError) return out;
  }
}

void expect_same(const SgfEvent& got, const SgfEvent& want, std::uint64_t shift) {
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.offset, want.offset + shift);
  EXPECT_EQ(got.identifier, want.identifier);
  EXPECT_EQ(got.values, want.values);
}

TEST(SgfStream, EventsOfACompressedCollectionMatchTheTextInMemory) {
  ScratchDir dir;
  const std::string text = collection();
  const std::string file = gzip_pieces(dir, text);
  for (const bool keep : {true, false}) {
    for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{1000}}) {
      SCOPED_TRACE(::testing::Message() << "keep " << keep << ", start " << start);
      std::atomic<std::uint64_t> counter{0};
      auto stream = open_game_text_file(file, counter, SUMMARY_READ_LIMIT);
      ASSERT_TRUE(stream);
      const std::vector<SgfEvent> want = events_in_memory(text, keep);
      std::uint64_t position = start;
      for (const SgfEvent& expected : want) {
        auto got = next_sgf_stream_event(*stream, position, keep);
        ASSERT_TRUE(got);
        expect_same(*got, expected, start);
      }
      EXPECT_EQ(position, start + text.size());
    }
  }
  // A spot check that the table above says what it should.
  const std::vector<SgfEvent> kept = events_in_memory(text, true);
  ASSERT_GT(kept.size(), 8u);
  EXPECT_EQ(kept[0].kind, SgfEventKind::Open);
  EXPECT_EQ(kept[0].offset, 5u);
  EXPECT_EQ(kept[4].identifier, "AB");
  EXPECT_EQ(kept[4].values, (std::vector<std::string>{"aa", "bb"}));
  bool long_value = false;
  for (const SgfEvent& e : kept) long_value = long_value || (e.identifier == "C" && e.values.front().size() == 20000);
  EXPECT_TRUE(long_value);
}

TEST(SgfStream, ADamagedStreamEndsInAnError) {
  ScratchDir dir;
  const std::string file = gzip_pieces(dir, collection());
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 6);
  std::atomic<std::uint64_t> counter{0};
  auto stream = open_game_text_file(file, counter, SUMMARY_READ_LIMIT);
  ASSERT_TRUE(stream);
  std::uint64_t position = 0;
  std::size_t events = 0;
  for (;;) {
    auto got = next_sgf_stream_event(*stream, position, false);
    if (!got) break;
    ASSERT_NE(got->kind, SgfEventKind::End) << "the cut was not noticed";
    ++events;
  }
  EXPECT_GE(events, 8u);  // the whole first tree came before the error
}

}  // namespace
}  // namespace quendral::chess

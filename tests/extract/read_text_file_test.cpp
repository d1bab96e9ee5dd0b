/*
 * Checks how a text file is read and decoded, and how compressed data is read up to a limit. The
 * fixture writes given bytes to one file in a directory of its own and reads them back through
 * read_text_file. The later tests call looks_like_utf8 and read_decompressed_limited directly, on
 * strings held in memory.
 */
#include "core/extract/read_text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/base/utf8.h"
#include "core/extract/inflate_reader.h"
#include "core/extract/read_decompressed_limited.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The directory's name carries the process id, so test processes running side by side do not share
// files. It is removed after each test.
class ReadTextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quendral-text-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::optional<std::string> read(const std::string& bytes, std::uint64_t limit = UINT64_MAX) {
    const std::string p = (dir_ / "notes.md").string();
    testing::write_file(p, bytes);
    return read_text_file(p, limit);
  }
  fs::path dir_;
};

// In mostly valid UTF-8 a bad byte becomes U+FFFD and the rest is kept; position 50 lies between
// two of the two-byte characters. Text with no valid multi-byte character is cut at its first bad
// byte, so "caf\xE9 au lait" gives "caf", and a bad first byte gives empty text. A NUL makes the
// file binary, which gives no text at all.
TEST_F(ReadTextFileTest, DecodesAsTheTextDeserves) {
  std::string accented;
  for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";
  std::string damaged = accented;
  damaged.insert(50, "\xFF");
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"empty", "", std::string()},
      {"valid UTF-8", "caf\xC3\xA9 au lait\n", "caf\xC3\xA9 au lait\n"},
      {"damaged UTF-8", damaged, accented.substr(0, 50) + "\xEF\xBF\xBD" + accented.substr(50)},
      {"Latin-1", "caf\xE9 au lait", "caf"},
      {"starts broken", "\xE9\xE8 text", ""},
      {"binary probe", std::string("ab\0cd", 5), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.bytes), c.text) << c.what;
}

TEST_F(ReadTextFileTest, ProbesOnlyTheFirstReadAndHonoursTheLimit) {
  std::string late_nul(9000, 'a');
  // Index 8192 is the first byte after the first read of 8192, so the search for a NUL does not
  // meet it.
  late_nul[8192] = '\0';
  EXPECT_EQ(read(late_nul), late_nul);
  // The limit applies to what follows the first read: 8192 + 1000 = 9192.
  EXPECT_EQ(read(std::string(10000, 'b'), 1000)->size(), 9192u);
}

// A plain open of a FIFO for reading waits for a writer, and here none comes. A missing file and a
// directory give no text either.
TEST_F(ReadTextFileTest, AFifoInPlaceOfADocumentGivesNoneAtOnce) {
  const std::string p = (dir_ / "notes.md").string();
  ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_text_file(p, UINT64_MAX), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(read_text_file((dir_ / "missing").string(), 10), std::nullopt);
  EXPECT_EQ(read_text_file(dir_.string(), 10), std::nullopt);
}

// Valid multi-byte characters are weighed against replacements: none against one fails, three
// against one passes. Plain ASCII has neither and does not pass.
TEST(DamagedUtf8Test, CountsCharactersAgainstReplacements) {
  EXPECT_FALSE(looks_like_utf8("caf\xE9"));
  EXPECT_TRUE(looks_like_utf8("\xC3\xA9\xC3\xA9\xC3\xA9\xFF"));
  EXPECT_FALSE(looks_like_utf8("plain ascii"));
}

TEST(ReadDecompressedLimitedTest, StopsQuietlyAtTheLimitAndKeepsThePrefixOfDamage) {
  const std::string plain(100000, 'z');
  const std::string compressed = testing::zlib_compress(plain);
  {
    InflateReader reader(compressed, InflateReader::Format::Zlib);
    std::string out;
    // Reaching the limit is a success, and the count returned is that of the bytes written out.
    Result<std::uint64_t> n = read_decompressed_limited(reader, 40000, out);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(*n, 40000u);
    EXPECT_EQ(out, plain.substr(0, 40000));
  }
  {
    InflateReader reader(compressed, InflateReader::Format::Zlib);
    std::string out;
    EXPECT_EQ(*read_decompressed_limited(reader, UINT64_MAX, out), plain.size());
  }
  {
    std::string text;
    // Varied numbers (0, 7919, 5831 and so on) compress far less than a run of one letter, so half
    // of the stream still holds a good part of the text.
    for (int i = 0; i < 20000; ++i) text += std::to_string(i * 7919 % 10007) + ' ';
    const std::string whole = testing::zlib_compress(text);
    InflateReader reader(std::string_view(whole).substr(0, whole.size() / 2), InflateReader::Format::Zlib);
    std::string out;
    Result<std::uint64_t> n = read_decompressed_limited(reader, UINT64_MAX, out);
    // A stream that ends early is an error, but what was decoded before it stays in `out` and must
    // be an exact start of the text.
    EXPECT_FALSE(n.ok());
    EXPECT_GT(out.size(), 0u);
    EXPECT_EQ(out, text.substr(0, out.size()));
  }
}

}  // namespace
}  // namespace quendral

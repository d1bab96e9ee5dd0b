/*
 * Feeds stored layers, held in memory or wrapped in an image file, through the capped layer reader
 * and checks how many bytes come out and which error ends them. The inputs are packed by the real
 * gzip and zstd commands through scratch files, so both must be installed. Small streams are
 * opened over a string and drained to their end, which yields a byte count beside any error. The
 * last test goes through the whole image path instead, with a layer too large for its cap.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/archive/byte_stream.h"
#include "core/archive/image_tree.h"
#include "core/archive/layer_reader.h"
#include "core/i18n/render.h"
#include "tests/archive/image_fixture.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Gives an empty string for a file that cannot be opened as well as for an empty one.
std::string layer_file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bytes a command writes from `input` (a file the test wrote).
std::string piped_through(const ScratchDir& dir, const std::string& input, const std::string& command) {
  // The unnamed stream closes at the end of this statement, so the command finds the whole input
  // on disk.
  std::ofstream(dir / "in", std::ios::binary) << input;
  const std::string line = command + " < '" + (dir / "in").string() + "' > '" + (dir / "out").string() + "'";
  EXPECT_EQ(std::system(line.c_str()), 0) << line;
  return layer_file_bytes(dir / "out");
}

// Both are kept because a stream may deliver bytes before it fails: the count then says where it
// stopped.
struct LayerDrained {
  std::uint64_t bytes = 0;
  std::optional<Error> error;
};

LayerDrained drain_layer(ByteStream& stream) {
  LayerDrained out;
  std::vector<std::uint8_t> buf(1 << 16);
  for (;;) {
    auto n = stream.read(buf);
    if (!n) {
      out.error = n.error();
      return out;
    }
    // A read of zero bytes is the end of the stream, not an error.
    if (*n == 0) return out;
    out.bytes += *n;
  }
}

Result<std::unique_ptr<BoundedLayerReader>> layer_over(const std::string& stored, std::uint64_t cap) {
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size());
  return layer_reader_over(std::make_unique<HeldBytes>(bytes), cap);
}

TEST(LayerReader, CapIsTwoHundredTimesTheStoredSizeWithinOneAndSixtyFourGiB) {
  const std::uint64_t gib = 1ull << 30;
  // Small blobs are lifted to the floor: 200 times 1000 is only 200,000 bytes.
  EXPECT_EQ(unpack_cap(0), gib);
  EXPECT_EQ(unpack_cap(1000), gib);
  EXPECT_EQ(unpack_cap(10'000'000), 2'000'000'000u);
  EXPECT_EQ(unpack_cap(1ull << 40), 64 * gib);
  // 200 times this size does not fit in 64 bits; the ceiling must come out all the same.
  EXPECT_EQ(unpack_cap(UINT64_MAX), 64 * gib);
}

TEST(LayerReader, EachCompressionUnpacksAndTheCapHolds) {
  ScratchDir dir;
  const std::string plain(100'000, 'z');
  const std::string gz = piped_through(dir, plain, "gzip -c");
  // Two gzip members one after the other are read through.
  const std::string gz_twice = gz + gz;
  const std::string zst = piped_through(dir, plain, "zstd -q -c");
  struct Case {
    const char* what;
    std::string stored;
    std::uint64_t cap;
    std::uint64_t want_bytes;
    // Whether draining ends in the cap's error. The bytes below the cap still arrive first: with a
    // cap of 99,999 for 100,000 bytes, 99,999 are counted and then the error comes.
    bool too_much;
  } cases[] = {
      {"plain", plain, 1 << 20, plain.size(), false},
      {"gzip", gz, 1 << 20, plain.size(), false},
      {"gzip members", gz_twice, 1 << 20, 2 * plain.size(), false},
      {"zstd", zst, 1 << 20, plain.size(), false},
      {"gzip exactly at the cap", gz, plain.size(), plain.size(), false},
      {"gzip one past the cap", gz, plain.size() - 1, plain.size() - 1, true},
      {"zstd past the cap", zst, 4096, 4096, true},
      {"empty blob", "", 1 << 20, 0, false},
  };
  for (const Case& c : cases) {
    auto reader = layer_over(c.stored, c.cap);
    ASSERT_TRUE(reader) << c.what;
    LayerDrained d = drain_layer(**reader);
    EXPECT_EQ(d.bytes, c.want_bytes) << c.what;
    EXPECT_EQ(d.error.has_value(), c.too_much) << c.what;
    // Looks at the error only if there is one, so a missing error is a failed check above and not
    // a read of an empty optional.
    if (c.too_much && d.error) {
      EXPECT_EQ(render(*d.error), "A layer of this image unpacks to far more than its size, so it was not read to its end.");
    }
  }
}

TEST(LayerReader, DamagedStreamsFail) {
  ScratchDir dir;
  // A plain layer that happens to begin with the gzip magic fails at its first read.
  auto fake_gzip = layer_over(std::string("\x1f\x8b", 2) + std::string(600, 'x'), 1 << 20);
  ASSERT_TRUE(fake_gzip);
  EXPECT_TRUE(drain_layer(**fake_gzip).error);
  // A Zstandard frame that asks for a 256 MiB window is refused at open.
  const std::string wide = piped_through(dir, std::string(1000, 'w'), "zstd -q -c --long=28 --no-content-size");
  EXPECT_FALSE(layer_over(wide, 1 << 20));
  // A cut gzip stream ends in an error, not quietly.
  const std::string gz = piped_through(dir, std::string(50'000, 'q'), "gzip -c");
  auto cut = layer_over(gz.substr(0, gz.size() / 2), 1 << 20);
  // The gzip header is intact in the first half, so opening succeeds and the cut shows only while
  // reading.
  ASSERT_TRUE(cut);
  EXPECT_TRUE(drain_layer(**cut).error);
}

// About 2 MB of gzip that unpacks to 2 GiB: a tar header for one large file,
// then gzip members of zeros, one after the other.
TEST(LayerReader, ADecompressionBombStopsTheImageWithItsMessage) {
  ScratchDir dir;
  const std::uint64_t member = 1 << 20;
  const std::uint64_t total = 2048 * member;
  std::string header(512, '\0');
  std::memcpy(header.data(), "bomb", 4);
  std::snprintf(header.data() + 100, 8, "%07o", 0644);
  // The 512 header bytes count towards the 2 GiB, so the file's size is 2,147,483,136: 17777777000
  // in octal, which just fills the eleven digits.
  std::snprintf(header.data() + 124, 12, "%011llo", static_cast<unsigned long long>(total - 512));
  std::snprintf(header.data() + 136, 12, "%011o", 0);
  header[156] = '0';
  std::memcpy(header.data() + 257, "ustar  ", 8);
  // A tar checksum is summed with its own field read as eight spaces, so they go in after the
  // other fields and before the sum.
  std::memset(header.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  std::snprintf(header.data() + 148, 8, "%06o", sum);
  const std::string first = piped_through(dir, header + std::string(member - 512, '\0'), "gzip -c");
  const std::string zeros = piped_through(dir, std::string(member, '\0'), "gzip -c");
  {
    std::ofstream out(dir / "bomb.gz", std::ios::binary);
    out << first;
    // Starts at 1 because the first member, with the header in it, is already written: 2048
    // members of 1 MiB in all.
    for (int i = 1; i < 2048; ++i) out << zeros;
  }
  // Keeps the cap at its floor: 200 times 5 MiB is 1000 MiB, below 1 GiB, so the 2 GiB inside must
  // run past it.
  ASSERT_LT(fs::file_size(dir / "bomb.gz"), 5u << 20);
  nlohmann::json spec = {{"format", "docker"},
                         {"out", (dir / "bomb.tar").string()},
                         {"layers", {{{"raw_file", (dir / "bomb.gz").string()}}}}};
  ASSERT_TRUE(testing::make_image(spec, dir.path()));
  auto tree = merged_image_tree(dir / "bomb.tar");
  ASSERT_FALSE(tree);
  EXPECT_EQ(render(tree.error()), "A layer of this image unpacks to far more than its size, so it was not read to its end.");
}

}  // namespace
}  // namespace quendral

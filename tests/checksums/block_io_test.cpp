#include "core/checksums/block_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/fs/pinned_dir.h"
#include "tests/checksums/sums_fixture.h"

namespace quendral {
namespace {

using HashOpenFile = testing::SumsFolder;

// Small files are read in place, large ones with a second thread (under
// BLAKE3 both threads hash whole blocks, joined in order, and a file may
// end on a whole block or a part of one): all give the digest of every
// byte, block by block.
TEST_F(HashOpenFile, ReadsEveryByteOfSmallAndLargeFiles) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kSumsBlock + 5, 8 * kSumsBlock, 9 * kSumsBlock + 123}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 >> 3);
    put("f", bytes);
    PinnedFd fd(::open(at("f").c_str(), O_RDONLY | O_CLOEXEC));
    auto digest = Digest::start(ChecksumAlgo::Blake3);
    ASSERT_TRUE(digest.ok());
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint64_t> blocks;
    ASSERT_TRUE(hash_open_file(fd.get(), *digest, buffer, StopFlag(), [&](std::uint64_t n) { blocks.push_back(n); },
                               "f")
                    .ok());
    EXPECT_EQ(digest->finish_hex(), digest_by("b3sum", "f")) << size;
    EXPECT_EQ(blocks.size(), (size + kSumsBlock - 1) / kSumsBlock) << size;
    std::uint64_t total = 0;
    for (std::uint64_t n : blocks) total += n;
    EXPECT_EQ(total, size);
  }
}

TEST_F(HashOpenFile, AStopEndsTheReadingAfterTheBlockInHand) {
  for (ChecksumAlgo algo : {ChecksumAlgo::Sha256, ChecksumAlgo::Blake3})
  for (std::size_t size : {3 * kSumsBlock, 12 * kSumsBlock}) {
    put("f", std::string(size, 'x'));
    PinnedFd fd(::open(at("f").c_str(), O_RDONLY | O_CLOEXEC));
    auto digest = Digest::start(algo);
    ASSERT_TRUE(digest.ok());
    std::vector<std::uint8_t> buffer;
    StopFlag stop;
    int blocks = 0;
    Status s = hash_open_file(fd.get(), *digest, buffer, stop, [&](std::uint64_t) {
      if (++blocks == 2) stop.request();
    }, "f");
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.error().is_stopped());
    EXPECT_EQ(blocks, 2) << size;
  }
}

}  // namespace
}  // namespace quendral

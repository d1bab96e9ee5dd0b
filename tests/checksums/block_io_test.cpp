#include "core/checksums/block_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/fs/pinned_dir.h"
#include "tests/checksums/sums_fixture.h"

namespace quendral {
namespace {

using HashOpenFile = testing::SumsFolder;

// Small files are read in place, large ones one block ahead on a second
// thread: both give the digest of every byte, block by block.
TEST_F(HashOpenFile, ReadsEveryByteOfSmallAndLargeFiles) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, kSumsBlock + 5, 9 * kSumsBlock + 123}) {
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
  }
}

TEST_F(HashOpenFile, AStopEndsTheReadingAfterTheBlockInHand) {
  for (std::size_t size : {3 * kSumsBlock, 12 * kSumsBlock}) {
    put("f", std::string(size, 'x'));
    PinnedFd fd(::open(at("f").c_str(), O_RDONLY | O_CLOEXEC));
    auto digest = Digest::start(ChecksumAlgo::Sha256);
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

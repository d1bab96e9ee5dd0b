#include "core/indexer/file_content_hash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

std::string hex(const Blake3Digest& digest) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : digest) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

TEST(FileContentHash, EqualFilesGiveTheDigestOfTheirBytes) {
  testing::ScratchDir dir;
  const std::string mib(std::size_t{1} << 20, 'q');
  testing::write_file(dir / "a.bin", mib + "!");
  testing::write_file(dir / "b.bin", mib + "!");
  testing::write_file(dir / "empty", "");
  const StopFlag go;
  const auto a = file_content_hash((dir / "a.bin").string(), go);
  const auto b = file_content_hash((dir / "b.bin").string(), go);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(hex(*a), hex(*b));
  Blake3 whole;
  whole.update(std::string_view(mib + "!").data(), mib.size() + 1);
  EXPECT_EQ(hex(*a), hex(whole.finish()));
  const auto empty = file_content_hash((dir / "empty").string(), go);
  ASSERT_TRUE(empty);
  EXPECT_EQ(hex(*empty), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");

  const StopFlag stopped;
  stopped.request();
  const auto cancelled = file_content_hash((dir / "a.bin").string(), stopped);
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().is_stopped());
}

TEST(FileContentHash, AFifoOrAFolderInAFilesPlaceIsRefusedAtOnce) {
  testing::ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(file_content_hash((dir / "pipe").string(), StopFlag()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_FALSE(file_content_hash(dir.path().string(), StopFlag()));
}

}  // namespace
}  // namespace quendral

#include "core/base/zeroed_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quendral {
namespace {

bool all_are(const ZeroedBytes& bytes, std::uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t b) { return b == value; });
}

// Zero even where the memory was given out before and written, for blocks
// from the heap and for the large ones mapped by themselves; a value given
// is written.
TEST(ZeroedBytesTest, ZeroOnReusedMemoryAndTheValueWhenOneIsGiven) {
  for (const std::size_t size : {std::size_t{1000}, kZeroedMappedFrom - 1, kZeroedMappedFrom + 4095}) {
    SCOPED_TRACE(size);
    for (int round = 0; round < 2; ++round) {
      { ZeroedBytes used(size, 0xff); }
      const ZeroedBytes fresh(size);
      ASSERT_TRUE(all_are(fresh, 0));
    }
    const ZeroedBytes filled(size, 9);
    EXPECT_TRUE(all_are(filled, 9));
  }
}

// A block that grows across the size where mapping starts keeps its bytes,
// and the new ones are zero.
TEST(ZeroedBytesTest, GrowingKeepsTheBytesWritten) {
  const std::size_t half = kZeroedMappedFrom / 2;
  ZeroedBytes bytes(half, 7);
  bytes.resize(kZeroedMappedFrom + 1);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + half, [](std::uint8_t b) { return b == 7; }));
  EXPECT_TRUE(std::all_of(bytes.begin() + half, bytes.end(), [](std::uint8_t b) { return b == 0; }));
  bytes.back() = 1;
  bytes.resize(kZeroedMappedFrom * 3);
  EXPECT_EQ(bytes[half - 1], 7);
  EXPECT_EQ(bytes[kZeroedMappedFrom], 1);
  EXPECT_EQ(bytes.back(), 0);
}

}  // namespace
}  // namespace quendral

#include "core/base/zeroed_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quendral {
namespace {

// Zero even where the heap hands back memory it gave out before and that
// was written; a value given is written.
TEST(ZeroedBytesTest, ZeroOnReusedMemoryAndTheValueWhenOneIsGiven) {
  for (int round = 0; round < 4; ++round) {
    { ZeroedBytes used(1000, 0xff); }
    const ZeroedBytes fresh(1000);
    ASSERT_TRUE(std::all_of(fresh.begin(), fresh.end(), [](std::uint8_t b) { return b == 0; }));
  }
  const ZeroedBytes filled(3000, 9);
  EXPECT_TRUE(std::all_of(filled.begin(), filled.end(), [](std::uint8_t b) { return b == 9; }));
}

}  // namespace
}  // namespace quendral

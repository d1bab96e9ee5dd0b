#include "core/platform/page_prefault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "core/base/zeroed_bytes.h"

namespace quendral {
namespace {

// Mapping pages ahead never changes what is in them: bytes already written
// stay, the rest stay zero, and the block's ends (which may share a page with
// other memory) are left alone. Blocks below the threshold start no thread.
TEST(PagePrefaultTest, WhatIsInTheMemoryStaysAsItWas) {
  for (const std::size_t size : {std::size_t{4096}, std::size_t{24} << 20}) {
    SCOPED_TRACE(size);
    ZeroedBytes block(size);
    const std::size_t written = size / 3;
    std::fill_n(block.begin(), written, std::uint8_t{0xa5});
    block.back() = 7;
    {
      const PagePrefault prefault(block.data() + 1, block.size() - 1, 4096);
    }
    EXPECT_TRUE(std::all_of(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(written),
                            [](std::uint8_t b) { return b == 0xa5; }));
    EXPECT_TRUE(std::all_of(block.begin() + static_cast<std::ptrdiff_t>(written), block.end() - 1,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(block.back(), 7);
  }
}

}  // namespace
}  // namespace quendral

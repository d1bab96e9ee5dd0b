#include "core/base/siphash13.h"

#include <gtest/gtest.h>

#include <string>

namespace quendral {
namespace {

std::string bytes_0_to(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>(i);
  return out;
}

// Values of CPython 3.11 (whose bytes hash is SipHash-1-3) with its hash
// key set to zeros by PYTHONHASHSEED=0.
TEST(SipHash13, MatchesTheReferenceWithZeroKeys) {
  EXPECT_EQ(siphash13("abc"), 13851880170939887858ULL);
  EXPECT_EQ(siphash13(bytes_0_to(64)), 8493894268803903686ULL);
  EXPECT_EQ(siphash13(std::string("\x03\0\0\0\0\0\0\0abc", 11)), 5378393838603134665ULL);
}

TEST(SipHash13, PiecesHashLikeTheWhole) {
  SipHash13 h;
  h.write_u64(3);
  h.write("a");
  h.write("bc");
  EXPECT_EQ(h.finish(), 5378393838603134665ULL);
  const std::string all = bytes_0_to(64);
  SipHash13 split;
  for (std::size_t at = 0; at < all.size(); at += 7) split.write(all.substr(at, 7));
  EXPECT_EQ(split.finish(), siphash13(all));
}

}  // namespace
}  // namespace quendral

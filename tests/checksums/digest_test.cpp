/*
 * Checks digests against known values for SHA-256, SHA-512 and BLAKE3, and the throttle that thins
 * out progress reports. The digest tests feed the same text in pieces of different sizes and
 * expect one result. The throttle test passes made-up times, so it never waits.
 */
#include "core/checksums/digest.h"

#include <gtest/gtest.h>

#include <string>

#include "core/checksums/progress.h"

namespace quendral {
namespace {

std::string digest_of(ChecksumAlgo algo, const std::string& text, std::size_t piece) {
  auto d = Digest::start(algo);
  EXPECT_TRUE(d.ok());
  if (!d.ok()) return {};
  // Empty text skips the loop, giving the digest of no updates. The last piece is cut to what
  // remains: 300,000 bytes in pieces of 777 end with 78.
  for (std::size_t at = 0; at < text.size(); at += piece)
    d->update({reinterpret_cast<const std::uint8_t*>(text.data()) + at, std::min(piece, text.size() - at)});
  return d->finish_hex();
}

TEST(Digest, GivesTheStandardDigestsInLowerCaseHex) {
  struct Case {
    ChecksumAlgo algo;
    std::string text;
    std::string hex;
  };
  const Case cases[] = {
      {ChecksumAlgo::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {ChecksumAlgo::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {ChecksumAlgo::Sha512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {ChecksumAlgo::Blake3, "", "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(digest_of(c.algo, c.text, 1), c.hex);
    EXPECT_EQ(digest_of(c.algo, c.text, 1000), c.hex);
  }
  // Fed in pieces or whole, the same.
  const std::string long_text(300'000, 'z');
  for (ChecksumAlgo a : {ChecksumAlgo::Sha256, ChecksumAlgo::Sha512, ChecksumAlgo::Blake3})
    EXPECT_EQ(digest_of(a, long_text, 777), digest_of(a, long_text, long_text.size()));
}

TEST(ProgressThrottle, LetsTheFirstReportAndThenOneEvery100MsThrough) {
  using namespace std::chrono_literals;
  // The hour keeps `t0 - 5s` above the clock's zero point.
  const auto t0 = ProgressThrottle::Clock::time_point() + 1h;
  ProgressThrottle throttle(t0);
  EXPECT_TRUE(throttle.pass(t0));
  EXPECT_FALSE(throttle.pass(t0 + 99ms));
  EXPECT_TRUE(throttle.pass(t0 + 100ms));
  EXPECT_FALSE(throttle.pass(t0 + 150ms));
  EXPECT_FALSE(throttle.pass(t0 - 5s));  // a clock that went back
  // Counted from the last report let through, at 100 ms; the refused calls between do not move
  // that mark.
  EXPECT_TRUE(throttle.pass(t0 + 200ms));
}

}  // namespace
}  // namespace quendral

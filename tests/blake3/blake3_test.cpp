#include "core/blake3/blake3.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/platform/child_process.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

std::string hex(const Blake3Digest& d) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : d) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::vector<Blake3Simd> available_paths() {
  std::vector<Blake3Simd> out;
  for (Blake3Simd s : {Blake3Simd::portable, Blake3Simd::sse41, Blake3Simd::avx2, Blake3Simd::avx512})
    if (blake3_simd_available(s)) out.push_back(s);
  return out;
}

const char* path_name(Blake3Simd s) {
  switch (s) {
    case Blake3Simd::portable: return "portable";
    case Blake3Simd::sse41: return "SSE4.1";
    case Blake3Simd::avx2: return "AVX2";
    case Blake3Simd::avx512: return "AVX-512";
  }
  return "?";
}

// Debian's b3sum over the named files in one run: file name to digest.
std::map<std::string, std::string> b3sum(const fs::path& dir, const std::vector<std::string>& names) {
  ProcessCommand c("b3sum");
  c.cwd = dir;
  for (const std::string& n : names) c.arg(n);
  auto run = spawn_with_pipes(c, 120, 1 << 20);
  EXPECT_TRUE(run.ok() && run->success()) << "b3sum did not run";
  std::map<std::string, std::string> out;
  if (!run.ok()) return out;
  std::size_t at = 0;
  while (at < run->out.size()) {
    std::size_t end = run->out.find('\n', at);
    const std::string line = run->out.substr(at, end - at);
    at = end == std::string::npos ? run->out.size() : end + 1;
    if (line.size() > 66) out[line.substr(66)] = line.substr(0, 64);
  }
  return out;
}

// Feeds `bytes` in pieces of growing, uneven sizes, so that the pieces end
// inside blocks, on block and chunk borders and across subtrees.
std::string hash_in_pieces(const std::string& bytes, Blake3Simd simd) {
  Blake3 h(simd);
  std::size_t at = 0, step = 1;
  while (at < bytes.size()) {
    const std::size_t take = std::min(step, bytes.size() - at);
    h.update(bytes.data() + at, take);
    at += take;
    step = step * 3 + 7;
  }
  return hex(h.finish());
}

std::string hash_whole(const std::string& bytes, Blake3Simd simd) {
  return hex(blake3_hash({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, simd));
}

TEST(Blake3, TheEmptyInputHasTheStandardDigest) {
  for (Blake3Simd s : available_paths())
    EXPECT_EQ(hex(Blake3(s).finish()), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262")
        << path_name(s);
}

TEST(Blake3, AHasherHeldToAMissingInstructionSetUsesANarrowerOne) {
  for (Blake3Simd s : {Blake3Simd::portable, Blake3Simd::sse41, Blake3Simd::avx2, Blake3Simd::avx512}) {
    const Blake3Simd used = Blake3(s).simd();
    EXPECT_TRUE(blake3_simd_available(used));
    EXPECT_LE(static_cast<int>(used), static_cast<int>(s));
    if (blake3_simd_available(s)) {
      EXPECT_EQ(used, s);
    }
  }
  EXPECT_EQ(Blake3().simd(), blake3_best_simd());
}

// The lengths around every border the tree has (block, chunk, the first
// few parents) and beyond the widest pass, byte i being i mod 251; then
// random inputs up to 16 MiB. Every path must agree with b3sum.
TEST(Blake3, EveryPathAgreesWithB3sum) {
  ScratchDir dir;
  std::vector<std::size_t> lengths = {0,    1,    1023, 1024, 1025,  2048,  2049,  3072,  3073,  4096,  4097,  5120,
                                      5121, 6144, 6145, 7168, 7169, 8192, 8193, 15361, 16384, 16385, 31744, 102400};
  std::map<std::string, std::string> inputs;
  for (std::size_t n : lengths) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
    inputs["ref-" + std::to_string(n)] = std::move(bytes);
  }
  std::mt19937_64 random(20240611);
  for (std::size_t n : {std::size_t{16} << 20, (std::size_t{16} << 20) - 1,
                        static_cast<std::size_t>(random() % (16 << 20)), static_cast<std::size_t>(random() % (1 << 20)),
                        static_cast<std::size_t>(random() % 65536)}) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    inputs["random-" + std::to_string(n)] = std::move(bytes);
  }

  std::vector<std::string> names;
  for (const auto& [name, bytes] : inputs) {
    testing::write_file(dir / name, bytes);
    names.push_back(name);
  }
  const std::map<std::string, std::string> expected = b3sum(dir.path(), names);
  ASSERT_EQ(expected.size(), inputs.size());

  for (Blake3Simd s : available_paths()) {
    for (const auto& [name, bytes] : inputs) {
      EXPECT_EQ(hash_whole(bytes, s), expected.at(name)) << path_name(s) << " " << name;
      EXPECT_EQ(hash_in_pieces(bytes, s), expected.at(name)) << path_name(s) << " in pieces, " << name;
    }
    // All of them in one call: the short ones share their wide passes.
    std::vector<std::string_view> all;
    for (const auto& [name, bytes] : inputs) all.push_back(bytes);
    std::vector<Blake3Digest> digests(all.size());
    blake3_hash_each(all, digests, s);
    std::size_t i = 0;
    for (const auto& [name, bytes] : inputs)
      EXPECT_EQ(hex(digests[i++]), expected.at(name)) << path_name(s) << " side by side, " << name;
  }
}

TEST(Blake3, TheDigestCanBeTakenMidwayAndFeedingGoesOn) {
  std::string bytes(5000, 'q');
  Blake3 h;
  h.update(bytes.data(), 3000);
  EXPECT_EQ(hex(h.finish()), hash_whole(bytes.substr(0, 3000), Blake3Simd::portable));
  h.update(bytes.data() + 3000, 2000);
  EXPECT_EQ(hex(h.finish()), hash_whole(bytes, Blake3Simd::portable));
}

// Subtrees hashed apart and fed in place of their bytes, between bytes fed
// as they are: after nothing, after a whole chunk held back, one after
// another, and with nothing, a chunk or more behind them (the digest then
// ends on a subtree's children or on a chunk).
TEST(Blake3, SubtreesHashedApartGiveTheDigestOfTheirBytes) {
  constexpr std::size_t kKiB = 1024;
  struct Piece {
    std::size_t length;
    bool apart;
  };
  const std::vector<std::vector<Piece>> cases = {
      {{1024 * kKiB, true}},
      {{2 * kKiB, true}, {1, false}},
      {{1024 * kKiB, true}, {1024 * kKiB, true}, {2048 * kKiB, true}, {1025, false}},
      {{1024 * kKiB, false}, {1024 * kKiB, true}, {3 * kKiB, false}},
      {{512 * kKiB, false}, {512 * kKiB, true}, {1024 * kKiB, true}, {1024, false}},
      {{4 * kKiB, true}, {4 * kKiB, false}, {8 * kKiB, true}, {16 * kKiB, true}, {100 * kKiB + 7, false}},
  };
  std::mt19937_64 random(7);
  for (Blake3Simd simd : available_paths()) {
    for (std::size_t c = 0; c < cases.size(); ++c) {
      std::size_t total = 0;
      for (const Piece& p : cases[c]) total += p.length;
      std::string bytes(total, '\0');
      for (char& b : bytes) b = static_cast<char>(random());
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
      Blake3 h(simd);
      std::size_t at = 0;
      for (const Piece& p : cases[c]) {
        if (p.apart)
          h.append(Blake3::hash_subtree({data + at, p.length}, at / Blake3::kChunkLen, simd));
        else
          h.update(data + at, p.length);
        at += p.length;
        EXPECT_EQ(h.bytes_fed(), at);
      }
      EXPECT_EQ(hex(h.finish()), hash_whole(bytes, simd)) << path_name(simd) << ", case " << c;
    }
  }
}

}  // namespace
}  // namespace quendral

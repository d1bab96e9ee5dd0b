#pragma once
// Tests of eight bytes at once, for scans that pass over plain text a word
// at a time and look at single bytes only in the word that may hold what
// they stop at. Each test gives the high bit of every byte it finds; a byte
// above one found may be marked too, so a test's answer is exact only as
// "none" or "some".

#include <cstdint>
#include <cstring>

namespace quendral::byte_words {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The eight bytes at `at`, in any alignment.
inline std::uint64_t load(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The bytes below `n` (at most 0x80).
constexpr std::uint64_t below(std::uint64_t word, unsigned char n) { return (word - kOnes * n) & ~word & kHighs; }

// The bytes equal to `c`.
constexpr std::uint64_t equal(std::uint64_t word, unsigned char c) {
  const std::uint64_t x = word ^ (kOnes * c);
  return (x - kOnes) & ~x & kHighs;
}

}  // namespace quendral::byte_words

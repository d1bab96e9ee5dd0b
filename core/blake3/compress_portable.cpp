// The compression function in plain code: the hasher's own steps (partial
// chunks, parent nodes, the root) and the narrowest hash_many.

#include "core/blake3/compress.h"

namespace quendral::blake3_inner {
namespace {

// `n` must stay between 1 and 31, as a shift by 32 is undefined; the calls here pass 16, 12, 8 and
// 7.
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Builds the word from single bytes, so `p` needs no alignment and the byte order of the machine
// does not matter: the bytes 01 02 00 00 give 0x0201.
std::uint32_t load_le32(const std::uint8_t* p) {
  // Each byte is widened before its shift; left as an int, a byte of 0x80 or more shifted by 24
  // would run into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void store_le32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Inlined by force: called as a function, the quarter-round's indices stay
// variables and its words go through memory, several times slower.
[[gnu::always_inline]] inline void g(std::uint32_t* v, int a, int b, int c, int d, std::uint32_t x, std::uint32_t y) {
  v[a] = v[a] + v[b] + x;
  v[d] = rotr(v[d] ^ v[a], 16);
  v[c] = v[c] + v[d];
  v[b] = rotr(v[b] ^ v[c], 12);
  v[a] = v[a] + v[b] + y;
  v[d] = rotr(v[d] ^ v[a], 8);
  v[c] = v[c] + v[d];
  v[b] = rotr(v[b] ^ v[c], 7);
}

[[gnu::always_inline]] inline void round_fn(std::uint32_t v[16], const std::uint32_t m[16], const std::uint8_t* s) {
  // The four column calls touch separate words, so their order among themselves is free, but all
  // must be done before the diagonal calls, which mix words of different columns.
  g(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
  g(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
  g(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
  g(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
  g(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
  g(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
  g(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
  g(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
}

}  // namespace

void compress_in_place(std::uint32_t cv[8], const std::uint8_t block[kBlockLen], std::uint8_t block_len,
                       std::uint64_t counter, std::uint8_t flags) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = load_le32(block + 4 * i);
  // The counter goes in low half first: 0x100000002 gives v[12] = 2 and v[13] = 1.
  std::uint32_t v[16] = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
                         kIv[0], kIv[1], kIv[2], kIv[3],
                         static_cast<std::uint32_t>(counter), static_cast<std::uint32_t>(counter >> 32),
                         block_len, flags};
  // The seven rounds written out: each round's message words are then
  // known where they are used, and the state stays in registers.
  round_fn(v, m, kSchedule[0]);
  round_fn(v, m, kSchedule[1]);
  round_fn(v, m, kSchedule[2]);
  round_fn(v, m, kSchedule[3]);
  round_fn(v, m, kSchedule[4]);
  round_fn(v, m, kSchedule[5]);
  round_fn(v, m, kSchedule[6]);
  // `v` holds copies of the old chaining words, so `cv` can be overwritten in place.
  for (int i = 0; i < 8; ++i) cv[i] = v[i] ^ v[i + 8];
}

// Chains the blocks of one input through `cv`, which starts again from `key` for the next input.
// With `blocks` zero, the key itself is written out.
void hash_many_portable(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                        const std::uint32_t key[8], std::uint64_t counter, bool increment_counter,
                        std::uint8_t flags, std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
  for (std::size_t i = 0; i < num_inputs; ++i) {
    std::uint32_t cv[8];
    for (int w = 0; w < 8; ++w) cv[w] = key[w];
    std::uint8_t block_flags = flags | flags_start;
    for (std::size_t b = 0; b < blocks; ++b) {
      // With a single block this holds at b = 0, while flags_start is still set, so that block
      // carries both marks.
      if (b + 1 == blocks) block_flags |= flags_end;
      compress_in_place(cv, inputs[i] + b * kBlockLen, kBlockLen, counter, block_flags);
      // Drops flags_start after the first block; middle blocks carry `flags` alone.
      block_flags = flags;
    }
    for (int w = 0; w < 8; ++w) store_le32(out + i * kOutLen + 4 * w, cv[w]);
    if (increment_counter) ++counter;
  }
}

// Calls for one input with the increment off make input i use exactly counters[i]. The output
// offset is added here because hash_many_portable counts from 0 in each call.
void hash_many_at_portable(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                           const std::uint32_t key[8], const std::uint64_t* counters, std::uint8_t flags,
                           std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
  for (std::size_t i = 0; i < num_inputs; ++i)
    hash_many_portable(inputs + i, 1, blocks, key, counters[i], false, flags, flags_start, flags_end,
                       out + i * kOutLen);
}

}  // namespace quendral::blake3_inner

#pragma once
// The wide hash_many, written once for any vector of 32-bit lanes: lane i
// of every vector belongs to input i. Each instruction-set file supplies an
// `Ops` type (in an unnamed namespace, so that what is made from these
// templates stays inside that file) with:
//
//   V, kLanes                     the vector type and its number of lanes
//   set1(x), load(p), store(p, v) a word in every lane; kLanes words in and out
//   add(a, b), xor_(a, b)         lane-wise
//   rot16, rot12, rot8, rot7      lane-wise rotation to the right
//   transpose_message(inputs, offset, m)
//                                 m[w] gets word w of the block at `offset`
//                                 of every input, one input per lane
//   store_cvs(h, out)             (optional) lane i's words h[0..7] as the
//                                 32 bytes at out + 32 i, little-endian
//
// The short loops over arrays of vectors here and in the transposes are
// unrolled by hand (#pragma GCC unroll): left as loops at -O2, their arrays
// stay on the stack and every step of the transpose goes through memory,
// a sixth of the time of a block.

#include <cstddef>
#include <cstdint>

#include "core/blake3/compress.h"

namespace quendral::blake3_inner {

// One round over kLanes states at once; the four column steps and then the
// four diagonal steps run interleaved.
template <class Ops, std::size_t R>
void wide_round(typename Ops::V v[16], const typename Ops::V m[16]) {
  constexpr const std::uint8_t* s = kSchedule[R];
  v[0] = Ops::add(v[0], m[s[0]]);
  v[1] = Ops::add(v[1], m[s[2]]);
  v[2] = Ops::add(v[2], m[s[4]]);
  v[3] = Ops::add(v[3], m[s[6]]);
  v[0] = Ops::add(v[0], v[4]);
  v[1] = Ops::add(v[1], v[5]);
  v[2] = Ops::add(v[2], v[6]);
  v[3] = Ops::add(v[3], v[7]);
  v[12] = Ops::rot16(Ops::xor_(v[12], v[0]));
  v[13] = Ops::rot16(Ops::xor_(v[13], v[1]));
  v[14] = Ops::rot16(Ops::xor_(v[14], v[2]));
  v[15] = Ops::rot16(Ops::xor_(v[15], v[3]));
  v[8] = Ops::add(v[8], v[12]);
  v[9] = Ops::add(v[9], v[13]);
  v[10] = Ops::add(v[10], v[14]);
  v[11] = Ops::add(v[11], v[15]);
  v[4] = Ops::rot12(Ops::xor_(v[4], v[8]));
  v[5] = Ops::rot12(Ops::xor_(v[5], v[9]));
  v[6] = Ops::rot12(Ops::xor_(v[6], v[10]));
  v[7] = Ops::rot12(Ops::xor_(v[7], v[11]));
  v[0] = Ops::add(v[0], m[s[1]]);
  v[1] = Ops::add(v[1], m[s[3]]);
  v[2] = Ops::add(v[2], m[s[5]]);
  v[3] = Ops::add(v[3], m[s[7]]);
  v[0] = Ops::add(v[0], v[4]);
  v[1] = Ops::add(v[1], v[5]);
  v[2] = Ops::add(v[2], v[6]);
  v[3] = Ops::add(v[3], v[7]);
  v[12] = Ops::rot8(Ops::xor_(v[12], v[0]));
  v[13] = Ops::rot8(Ops::xor_(v[13], v[1]));
  v[14] = Ops::rot8(Ops::xor_(v[14], v[2]));
  v[15] = Ops::rot8(Ops::xor_(v[15], v[3]));
  v[8] = Ops::add(v[8], v[12]);
  v[9] = Ops::add(v[9], v[13]);
  v[10] = Ops::add(v[10], v[14]);
  v[11] = Ops::add(v[11], v[15]);
  v[4] = Ops::rot7(Ops::xor_(v[4], v[8]));
  v[5] = Ops::rot7(Ops::xor_(v[5], v[9]));
  v[6] = Ops::rot7(Ops::xor_(v[6], v[10]));
  v[7] = Ops::rot7(Ops::xor_(v[7], v[11]));

  v[0] = Ops::add(v[0], m[s[8]]);
  v[1] = Ops::add(v[1], m[s[10]]);
  v[2] = Ops::add(v[2], m[s[12]]);
  v[3] = Ops::add(v[3], m[s[14]]);
  v[0] = Ops::add(v[0], v[5]);
  v[1] = Ops::add(v[1], v[6]);
  v[2] = Ops::add(v[2], v[7]);
  v[3] = Ops::add(v[3], v[4]);
  v[15] = Ops::rot16(Ops::xor_(v[15], v[0]));
  v[12] = Ops::rot16(Ops::xor_(v[12], v[1]));
  v[13] = Ops::rot16(Ops::xor_(v[13], v[2]));
  v[14] = Ops::rot16(Ops::xor_(v[14], v[3]));
  v[10] = Ops::add(v[10], v[15]);
  v[11] = Ops::add(v[11], v[12]);
  v[8] = Ops::add(v[8], v[13]);
  v[9] = Ops::add(v[9], v[14]);
  v[5] = Ops::rot12(Ops::xor_(v[5], v[10]));
  v[6] = Ops::rot12(Ops::xor_(v[6], v[11]));
  v[7] = Ops::rot12(Ops::xor_(v[7], v[8]));
  v[4] = Ops::rot12(Ops::xor_(v[4], v[9]));
  v[0] = Ops::add(v[0], m[s[9]]);
  v[1] = Ops::add(v[1], m[s[11]]);
  v[2] = Ops::add(v[2], m[s[13]]);
  v[3] = Ops::add(v[3], m[s[15]]);
  v[0] = Ops::add(v[0], v[5]);
  v[1] = Ops::add(v[1], v[6]);
  v[2] = Ops::add(v[2], v[7]);
  v[3] = Ops::add(v[3], v[4]);
  v[15] = Ops::rot8(Ops::xor_(v[15], v[0]));
  v[12] = Ops::rot8(Ops::xor_(v[12], v[1]));
  v[13] = Ops::rot8(Ops::xor_(v[13], v[2]));
  v[14] = Ops::rot8(Ops::xor_(v[14], v[3]));
  v[10] = Ops::add(v[10], v[15]);
  v[11] = Ops::add(v[11], v[12]);
  v[8] = Ops::add(v[8], v[13]);
  v[9] = Ops::add(v[9], v[14]);
  v[5] = Ops::rot7(Ops::xor_(v[5], v[10]));
  v[6] = Ops::rot7(Ops::xor_(v[6], v[11]));
  v[7] = Ops::rot7(Ops::xor_(v[7], v[8]));
  v[4] = Ops::rot7(Ops::xor_(v[4], v[9]));
}

// Hashes exactly Ops::kLanes inputs, input i with the counter
// counters[i] (see HashManyAt in compress.h).
template <class Ops>
void hash_lanes_at(const std::uint8_t* const* inputs, std::size_t blocks, const std::uint32_t key[8],
                   const std::uint64_t* counters, std::uint8_t flags, std::uint8_t flags_start,
                   std::uint8_t flags_end, std::uint8_t* out) {
  using V = typename Ops::V;
  constexpr std::size_t kLanes = Ops::kLanes;

  V h[8];
  #pragma GCC unroll 16
  for (std::size_t i = 0; i < 8; ++i) h[i] = Ops::set1(key[i]);
  alignas(64) std::uint32_t low[kLanes];
  alignas(64) std::uint32_t high[kLanes];
  for (std::size_t i = 0; i < kLanes; ++i) {
    low[i] = static_cast<std::uint32_t>(counters[i]);
    high[i] = static_cast<std::uint32_t>(counters[i] >> 32);
  }
  const V counter_low = Ops::load(low);
  const V counter_high = Ops::load(high);

  std::uint8_t block_flags = flags | flags_start;
  for (std::size_t b = 0; b < blocks; ++b) {
    if (b + 1 == blocks) block_flags |= flags_end;
    V m[16];
    Ops::transpose_message(inputs, b * kBlockLen, m);
    V v[16] = {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7],
               Ops::set1(kIv[0]), Ops::set1(kIv[1]), Ops::set1(kIv[2]), Ops::set1(kIv[3]),
               counter_low, counter_high, Ops::set1(static_cast<std::uint32_t>(kBlockLen)),
               Ops::set1(block_flags)};
    wide_round<Ops, 0>(v, m);
    wide_round<Ops, 1>(v, m);
    wide_round<Ops, 2>(v, m);
    wide_round<Ops, 3>(v, m);
    wide_round<Ops, 4>(v, m);
    wide_round<Ops, 5>(v, m);
    wide_round<Ops, 6>(v, m);
    #pragma GCC unroll 16
    for (std::size_t i = 0; i < 8; ++i) h[i] = Ops::xor_(v[i], v[i + 8]);
    block_flags = flags;
  }

  // An Ops that can turn the eight vectors into one chaining value per lane
  // does so in registers; else the words go out one by one. (Read back a
  // word at a time right after being stored as whole vectors, they waited
  // on the stores: 8% of the time of 16 chunks.)
  if constexpr (requires(V* words, std::uint8_t* o) { Ops::store_cvs(words, o); }) {
    Ops::store_cvs(h, out);
  } else {
    alignas(64) std::uint32_t words[8][kLanes];
    #pragma GCC unroll 16
    for (std::size_t i = 0; i < 8; ++i) Ops::store(words[i], h[i]);
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      std::uint8_t* o = out + lane * kOutLen;
      for (std::size_t i = 0; i < 8; ++i) {
        const std::uint32_t w = words[i][lane];
        o[4 * i] = static_cast<std::uint8_t>(w);
        o[4 * i + 1] = static_cast<std::uint8_t>(w >> 8);
        o[4 * i + 2] = static_cast<std::uint8_t>(w >> 16);
        o[4 * i + 3] = static_cast<std::uint8_t>(w >> 24);
      }
    }
  }
}

// Hashes exactly Ops::kLanes inputs (see HashMany in compress.h).
template <class Ops>
void hash_lanes(const std::uint8_t* const* inputs, std::size_t blocks, const std::uint32_t key[8],
                std::uint64_t counter, bool increment_counter, std::uint8_t flags, std::uint8_t flags_start,
                std::uint8_t flags_end, std::uint8_t* out) {
  std::uint64_t counters[Ops::kLanes];
  for (std::size_t i = 0; i < Ops::kLanes; ++i) counters[i] = counter + (increment_counter ? i : 0);
  hash_lanes_at<Ops>(inputs, blocks, key, counters, flags, flags_start, flags_end, out);
}

// hash_many_at at the width of Ops, the rest handed to `narrower`.
template <class Ops>
void hash_many_wide_at(HashManyAt narrower, const std::uint8_t* const* inputs, std::size_t num_inputs,
                       std::size_t blocks, const std::uint32_t key[8], const std::uint64_t* counters,
                       std::uint8_t flags, std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
  while (num_inputs >= Ops::kLanes) {
    hash_lanes_at<Ops>(inputs, blocks, key, counters, flags, flags_start, flags_end, out);
    counters += Ops::kLanes;
    inputs += Ops::kLanes;
    num_inputs -= Ops::kLanes;
    out += Ops::kLanes * kOutLen;
  }
  if (num_inputs > 0) narrower(inputs, num_inputs, blocks, key, counters, flags, flags_start, flags_end, out);
}

// hash_many at the width of Ops, the rest handed to `narrower`.
template <class Ops>
void hash_many_wide(HashMany narrower, const std::uint8_t* const* inputs, std::size_t num_inputs,
                    std::size_t blocks, const std::uint32_t key[8], std::uint64_t counter, bool increment_counter,
                    std::uint8_t flags, std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
  while (num_inputs >= Ops::kLanes) {
    hash_lanes<Ops>(inputs, blocks, key, counter, increment_counter, flags, flags_start, flags_end, out);
    if (increment_counter) counter += Ops::kLanes;
    inputs += Ops::kLanes;
    num_inputs -= Ops::kLanes;
    out += Ops::kLanes * kOutLen;
  }
  if (num_inputs > 0)
    narrower(inputs, num_inputs, blocks, key, counter, increment_counter, flags, flags_start, flags_end, out);
}

}  // namespace quendral::blake3_inner

// hash_many eight inputs at a time with AVX2. Compiled with -mavx2 and
// called only when the processor has it.

#include <immintrin.h>

#include "core/blake3/compress.h"
#include "core/blake3/lanes.h"

namespace quendral::blake3_inner {
namespace {

// AVX2 has no rotation of 32-bit lanes. Rotations by 16 and 8 move whole bytes, so one byte
// shuffle does them; those by 12 and 7 need two shifts and an OR.
struct Avx2 {
  using V = __m256i;
  // Must equal the number of 32-bit words in V: hash_lanes_at fills arrays of kLanes counter words
  // and reads each with one `load`.
  static constexpr std::size_t kLanes = 8;

  static V set1(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static V load(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(std::uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
  static V rot16(V x) {
    // The indices are listed from the highest byte down, and the pattern appears twice because the
    // shuffle works inside each 128-bit half. Result bytes 0 to 3 take source bytes 2, 3, 0, 1:
    // 0xAABBCCDD becomes 0xCCDDAABB.
    return _mm256_shuffle_epi8(x, _mm256_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2, 13, 12, 15,
                                                  14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2));
  }
  static V rot12(V x) { return _mm256_or_si256(_mm256_srli_epi32(x, 12), _mm256_slli_epi32(x, 20)); }
  static V rot8(V x) {
    // Result bytes 0 to 3 take source bytes 1, 2, 3, 0, so 0xAABBCCDD becomes 0xDDAABBCC.
    return _mm256_shuffle_epi8(x, _mm256_set_epi8(12, 15, 14, 13, 8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1, 12, 15, 14,
                                                  13, 8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1));
  }
  static V rot7(V x) { return _mm256_or_si256(_mm256_srli_epi32(x, 7), _mm256_slli_epi32(x, 25)); }

  // Rows r[0..7] (eight words of one input each) become columns.
  [[gnu::always_inline]] static void transpose8(V r[8]) {
    V t[8];
    #pragma GCC unroll 16
    for (std::size_t k = 0; k < 4; ++k) {
      // The unpacks also stay inside each half: rows a and b give a0 b0 a1 b1 | a4 b4 a5 b5 here,
      // and words 2, 3, 6 and 7 in the high form below.
      t[2 * k] = _mm256_unpacklo_epi32(r[2 * k], r[2 * k + 1]);
      t[2 * k + 1] = _mm256_unpackhi_epi32(r[2 * k], r[2 * k + 1]);
    }
    // q[g][c]: 128-bit half l holds word 4l + c of the rows 4g to 4g + 3.
    V q[2][4];
    #pragma GCC unroll 16
    for (std::size_t g = 0; g < 2; ++g) {
      q[g][0] = _mm256_unpacklo_epi64(t[4 * g], t[4 * g + 2]);
      q[g][1] = _mm256_unpackhi_epi64(t[4 * g], t[4 * g + 2]);
      q[g][2] = _mm256_unpacklo_epi64(t[4 * g + 1], t[4 * g + 3]);
      q[g][3] = _mm256_unpackhi_epi64(t[4 * g + 1], t[4 * g + 3]);
    }
    #pragma GCC unroll 16
    for (std::size_t c = 0; c < 4; ++c) {
      // 0x20 joins the two low halves and 0x31 the two high ones, so r[0] gets word 0 of all eight
      // rows and r[4] gets word 4.
      r[c] = _mm256_permute2x128_si256(q[0][c], q[1][c], 0x20);
      r[4 + c] = _mm256_permute2x128_si256(q[0][c], q[1][c], 0x31);
    }
  }

  // x86 is little-endian: lane i of the transposed words is its chaining
  // value as bytes.
  static void store_cvs(V h[8], std::uint8_t* out) {
    // A transpose undoes itself, so the one that turned inputs into lanes also turns lanes back
    // into one row per input. It works in place, hence the copy.
    V r[8];
    #pragma GCC unroll 16
    for (std::size_t i = 0; i < 8; ++i) r[i] = h[i];
    transpose8(r);
    #pragma GCC unroll 16
    for (std::size_t lane = 0; lane < 8; ++lane)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + lane * kOutLen), r[lane]);
  }

  static void transpose_message(const std::uint8_t* const* inputs, std::size_t offset, V m[16]) {
    #pragma GCC unroll 16
    for (std::size_t i = 0; i < 8; ++i) {
      // A block has sixteen words and a vector eight, so each half of the block forms its own 8 by
      // 8 square: words 0 to 7 end in m[0..7], words 8 to 15 in m[8..15].
      m[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(inputs[i] + offset));
      m[8 + i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(inputs[i] + offset + 32));
      // The same block of the next pass, as in hash_avx512.cpp.
      _mm_prefetch(reinterpret_cast<const char*>(inputs[i] + offset + kLanes * kChunkLen), _MM_HINT_T0);
    }
    transpose8(m);
    transpose8(m + 8);
  }
};

}  // namespace

// Of 13 inputs, eight are hashed here, four by the SSE4.1 form and the last by the portable one.
void hash_many_avx2(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                    const std::uint32_t key[8], std::uint64_t counter, bool increment_counter, std::uint8_t flags,
                    std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
  hash_many_wide<Avx2>(hash_many_sse41, inputs, num_inputs, blocks, key, counter, increment_counter, flags,
                       flags_start, flags_end, out);
}

void hash_many_at_avx2(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                      const std::uint32_t key[8], const std::uint64_t* counters, std::uint8_t flags,
                      std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
  hash_many_wide_at<Avx2>(hash_many_at_sse41, inputs, num_inputs, blocks, key, counters, flags, flags_start, flags_end,
                        out);
}

}  // namespace quendral::blake3_inner

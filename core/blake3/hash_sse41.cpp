// hash_many four inputs at a time with SSE4.1. Compiled with -msse4.1 and
// called only when the processor has it.

#include <immintrin.h>

#include "core/blake3/compress.h"
#include "core/blake3/lanes.h"

namespace quendral::blake3_inner {
namespace {

// There is no store_cvs here, so hash_lanes_at takes its other branch: it writes the vectors out
// with `store` and then the chaining values byte by byte.
struct Sse41 {
  using V = __m128i;
  static constexpr std::size_t kLanes = 4;

  static V set1(std::uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static V load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(std::uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V add(V a, V b) { return _mm_add_epi32(a, b); }
  static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
  // Moves whole bytes, so one shuffle does it: result bytes 0 to 3 take source bytes 2, 3, 0, 1,
  // which swaps the halves of each word.
  static V rot16(V x) { return _mm_shuffle_epi8(x, _mm_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2)); }
  static V rot12(V x) { return _mm_or_si128(_mm_srli_epi32(x, 12), _mm_slli_epi32(x, 20)); }
  static V rot8(V x) { return _mm_shuffle_epi8(x, _mm_set_epi8(12, 15, 14, 13, 8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1)); }
  static V rot7(V x) { return _mm_or_si128(_mm_srli_epi32(x, 7), _mm_slli_epi32(x, 25)); }

  // Rows r[0..3] (four words of one input each) become columns.
  static void transpose4(V r[4]) {
    // All four rows are read into temporaries before r[0] is overwritten. With rows a to d, ab_low
    // is a0 b0 a1 b1 and cd_low is c0 d0 c1 d1.
    const V ab_low = _mm_unpacklo_epi32(r[0], r[1]);
    const V ab_high = _mm_unpackhi_epi32(r[0], r[1]);
    const V cd_low = _mm_unpacklo_epi32(r[2], r[3]);
    const V cd_high = _mm_unpackhi_epi32(r[2], r[3]);
    // Joins the low pairs into a0 b0 c0 d0, word 0 of every input.
    r[0] = _mm_unpacklo_epi64(ab_low, cd_low);
    r[1] = _mm_unpackhi_epi64(ab_low, cd_low);
    r[2] = _mm_unpacklo_epi64(ab_high, cd_high);
    r[3] = _mm_unpackhi_epi64(ab_high, cd_high);
  }

  static void transpose_message(const std::uint8_t* const* inputs, std::size_t offset, V m[16]) {
    // Each input's block fills four vectors, one per group: m[9] is group 2 of input 1, its bytes
    // 32 to 47, which are words 8 to 11.
    for (std::size_t group = 0; group < 4; ++group)
      for (std::size_t i = 0; i < 4; ++i)
        m[4 * group + i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inputs[i] + offset + 16 * group));
    // Fetches the line four blocks further on in the same input; near the end this may point past
    // it, which a prefetch tolerates.
    for (std::size_t i = 0; i < 4; ++i) _mm_prefetch(reinterpret_cast<const char*>(inputs[i] + offset + 256), _MM_HINT_T0);
    // Each group is its own 4 by 4 square, and after this m[w] holds word w of all four inputs.
    for (std::size_t group = 0; group < 4; ++group) transpose4(m + 4 * group);
  }
};

}  // namespace

// At most three inputs are left for the portable form: 7 inputs make one wide pass and three
// single ones.
void hash_many_sse41(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                     const std::uint32_t key[8], std::uint64_t counter, bool increment_counter, std::uint8_t flags,
                     std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
  hash_many_wide<Sse41>(hash_many_portable, inputs, num_inputs, blocks, key, counter, increment_counter, flags,
                        flags_start, flags_end, out);
}

void hash_many_at_sse41(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                      const std::uint32_t key[8], const std::uint64_t* counters, std::uint8_t flags,
                      std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
  hash_many_wide_at<Sse41>(hash_many_at_portable, inputs, num_inputs, blocks, key, counters, flags, flags_start, flags_end,
                        out);
}

}  // namespace quendral::blake3_inner

// hash_many sixteen inputs at a time with AVX-512 (the foundation set).
// Compiled with -mavx512f and called only when the processor has it.

#include <immintrin.h>

#include "core/blake3/compress.h"
#include "core/blake3/lanes.h"

namespace quendral::blake3_inner {
namespace {

struct Avx512 {
  using V = __m512i;
  static constexpr std::size_t kLanes = 16;

  static V set1(std::uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  static V load(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
  static void store(std::uint32_t* p, V v) { _mm512_storeu_si512(p, v); }
  static V add(V a, V b) { return _mm512_add_epi32(a, b); }
  static V xor_(V a, V b) { return _mm512_xor_si512(a, b); }
  static V rot16(V x) { return _mm512_ror_epi32(x, 16); }
  static V rot12(V x) { return _mm512_ror_epi32(x, 12); }
  static V rot8(V x) { return _mm512_ror_epi32(x, 8); }
  static V rot7(V x) { return _mm512_ror_epi32(x, 7); }

  // Rows r[0..15] (the sixteen words of one input each) become columns.
  [[gnu::always_inline]] static void transpose16(V r[16]) {
    V t[16];
    #pragma GCC unroll 16
    for (std::size_t k = 0; k < 8; ++k) {
      t[2 * k] = _mm512_unpacklo_epi32(r[2 * k], r[2 * k + 1]);
      t[2 * k + 1] = _mm512_unpackhi_epi32(r[2 * k], r[2 * k + 1]);
    }
    // q[g][c]: 128-bit quarter l holds word 4l + c of the rows 4g to 4g + 3.
    V q[4][4];
    #pragma GCC unroll 16
    for (std::size_t g = 0; g < 4; ++g) {
      q[g][0] = _mm512_unpacklo_epi64(t[4 * g], t[4 * g + 2]);
      q[g][1] = _mm512_unpackhi_epi64(t[4 * g], t[4 * g + 2]);
      q[g][2] = _mm512_unpacklo_epi64(t[4 * g + 1], t[4 * g + 3]);
      q[g][3] = _mm512_unpackhi_epi64(t[4 * g + 1], t[4 * g + 3]);
    }
    // Word 4l + c: quarter l of q[0][c], q[1][c], q[2][c] and q[3][c].
    #pragma GCC unroll 16
    for (std::size_t c = 0; c < 4; ++c) {
      const V x0 = _mm512_shuffle_i32x4(q[0][c], q[1][c], 0x44);
      const V x1 = _mm512_shuffle_i32x4(q[0][c], q[1][c], 0xEE);
      const V x2 = _mm512_shuffle_i32x4(q[2][c], q[3][c], 0x44);
      const V x3 = _mm512_shuffle_i32x4(q[2][c], q[3][c], 0xEE);
      r[c] = _mm512_shuffle_i32x4(x0, x2, 0x88);
      r[4 + c] = _mm512_shuffle_i32x4(x0, x2, 0xDD);
      r[8 + c] = _mm512_shuffle_i32x4(x1, x3, 0x88);
      r[12 + c] = _mm512_shuffle_i32x4(x1, x3, 0xDD);
    }
  }

  // x86 is little-endian: lane i of the transposed words is its chaining
  // value as bytes.
  static void store_cvs(V h[8], std::uint8_t* out) {
    V r[16];
    #pragma GCC unroll 16
    for (std::size_t i = 0; i < 8; ++i) {
      r[i] = h[i];
      r[8 + i] = _mm512_setzero_si512();
    }
    transpose16(r);
    #pragma GCC unroll 16
    for (std::size_t lane = 0; lane < 16; lane += 2)
      _mm512_storeu_si512(out + lane * kOutLen, _mm512_inserti64x4(r[lane], _mm512_castsi512_si256(r[lane + 1]), 1));
  }

  static void transpose_message(const std::uint8_t* const* inputs, std::size_t offset, V m[16]) {
    // Each input's line for the same block of the next pass: with the
    // inputs chunks one after another, as a subtree's are, that is 16 KiB
    // on, and there in time; 256 bytes on in the same chunk came too late
    // from memory (a prefetch never faults: inputs laid out otherwise
    // only waste it). Hashing from memory: a quarter less time.
    #pragma GCC unroll 16
    for (std::size_t i = 0; i < 16; ++i) {
      m[i] = _mm512_loadu_si512(inputs[i] + offset);
      _mm_prefetch(reinterpret_cast<const char*>(inputs[i] + offset + kLanes * kChunkLen), _MM_HINT_T0);
    }
    transpose16(m);
  }
};

}  // namespace

void hash_many_avx512(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                      const std::uint32_t key[8], std::uint64_t counter, bool increment_counter, std::uint8_t flags,
                      std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
  hash_many_wide<Avx512>(hash_many_avx2, inputs, num_inputs, blocks, key, counter, increment_counter, flags,
                         flags_start, flags_end, out);
}

void hash_many_at_avx512(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                      const std::uint32_t key[8], const std::uint64_t* counters, std::uint8_t flags,
                      std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
  hash_many_wide_at<Avx512>(hash_many_at_avx2, inputs, num_inputs, blocks, key, counters, flags, flags_start, flags_end,
                        out);
}

}  // namespace quendral::blake3_inner

/*
 * Computes dot products of a stored row with a float vector using 256-bit registers, eight floats
 * at a time. The quantized versions widen packed integers to floats, multiply them by x and apply
 * each scale to a finished partial sum, without writing the decoded row to memory. Their layouts
 * and strides must match the scalar decoders in quant_blocks.cpp. Sums are gathered in a different
 * order from scalar code, so the last bits of a result can differ.
 */
#include "core/models/quant_dot_avx2.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace quendral {
namespace {

// Folds eight lanes to four, then two, then one, adding the upper half to the lower each time.
float sum_lanes(__m256 v) {
  __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  s = _mm_add_ps(s, _mm_movehl_ps(s, s));
  s = _mm_add_ss(s, _mm_movehdup_ps(s));
  return _mm_cvtss_f32(s);
}

// The copy allows an odd address, and F16C does the conversion.
float half_at(const unsigned char* p) {
  std::uint16_t h;
  std::memcpy(&h, p, 2);
  return _cvtsh_ss(h);
}

// Eight unsigned or signed bytes (the low half of `v`) as floats.
__m256 unsigned_bytes(__m128i v) { return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(v)); }
__m256 signed_bytes(__m128i v) { return _mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(v)); }

}  // namespace

float dot_f32_avx2(const float* a, const float* x, std::size_t n) {
  // Four separate sums let the multiply-adds overlap, since each depends on just its own earlier
  // result rather than on the one just before it.
  __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps(), s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    s0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(x + i), s0);
    s1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(x + i + 8), s1);
    s2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 16), _mm256_loadu_ps(x + i + 16), s2);
    s3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 24), _mm256_loadu_ps(x + i + 24), s3);
  }
  // Whole groups of eight go to s0, and the last n % 8 elements are added one by one: n = 45 is 32
  // + 8 + 5.
  for (; i + 8 <= n; i += 8) s0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(x + i), s0);
  float sum = sum_lanes(_mm256_add_ps(_mm256_add_ps(s0, s1), _mm256_add_ps(s2, s3)));
  for (; i < n; ++i) sum += a[i] * x[i];
  return sum;
}

float dot_f16_avx2(const unsigned char* row, const float* x, std::size_t n) {
  __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * i));
    s0 = _mm256_fmadd_ps(_mm256_cvtph_ps(_mm256_castsi256_si128(h)), _mm256_loadu_ps(x + i), s0);
    s1 = _mm256_fmadd_ps(_mm256_cvtph_ps(_mm256_extracti128_si256(h, 1)), _mm256_loadu_ps(x + i + 8), s1);
  }
  float sum = sum_lanes(_mm256_add_ps(s0, s1));
  // Up to fifteen elements can be left, each converted singly.
  for (; i < n; ++i) sum += half_at(row + 2 * i) * x[i];
  return sum;
}

float dot_q8_0_avx2(const unsigned char* row, const float* x, std::size_t n) {
  __m256 acc = _mm256_setzero_ps();
  // A block is a two-byte scale and 32 signed bytes, 34 in all. There is no tail loop, so n has to
  // be a multiple of 32 for the whole row to count.
  for (std::size_t b = 0; b < n / 32; ++b, row += 34, x += 32) {
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2));
    const __m128i lo = _mm256_castsi256_si128(q), hi = _mm256_extracti128_si256(q, 1);
    __m256 s = _mm256_mul_ps(signed_bytes(lo), _mm256_loadu_ps(x));
    // The widening reads the low eight bytes of its argument, so the upper eight are shifted down
    // first.
    s = _mm256_fmadd_ps(signed_bytes(_mm_srli_si128(lo, 8)), _mm256_loadu_ps(x + 8), s);
    s = _mm256_fmadd_ps(signed_bytes(hi), _mm256_loadu_ps(x + 16), s);
    s = _mm256_fmadd_ps(signed_bytes(_mm_srli_si128(hi, 8)), _mm256_loadu_ps(x + 24), s);
    // The scale is common to the 32 products, so it is applied once to their sum.
    acc = _mm256_fmadd_ps(_mm256_set1_ps(half_at(row)), s, acc);
  }
  return sum_lanes(acc);
}

namespace {

// Σ q·x and Σ x over 32 unsigned values (32 bytes of `v`) and 32 floats.
void sums_u8(__m256i v, const float* x, __m256& qx, __m256& sx) {
  const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
  const __m256 x0 = _mm256_loadu_ps(x), x1 = _mm256_loadu_ps(x + 8), x2 = _mm256_loadu_ps(x + 16),
               x3 = _mm256_loadu_ps(x + 24);
  // With both sums a caller can apply scale and minimum afterwards, because Σ (s·q − m)·x equals
  // s·Σ q·x − m·Σ x.
  qx = _mm256_mul_ps(unsigned_bytes(lo), x0);
  qx = _mm256_fmadd_ps(unsigned_bytes(_mm_srli_si128(lo, 8)), x1, qx);
  qx = _mm256_fmadd_ps(unsigned_bytes(hi), x2, qx);
  qx = _mm256_fmadd_ps(unsigned_bytes(_mm_srli_si128(hi, 8)), x3, qx);
  sx = _mm256_add_ps(_mm256_add_ps(x0, x1), _mm256_add_ps(x2, x3));
}

// Unpacks the same twelve bytes as scale_min_k4 in quant_blocks.cpp, into ints; a change to the
// packing has to be made in both.
void scale_min(int j, const unsigned char* q, int& d, int& m) {
  if (j < 4) {
    d = q[j] & 63;
    m = q[j + 4] & 63;
  } else {
    d = (q[j + 4] & 0xF) | ((q[j - 4] >> 6) << 4);
    m = (q[j + 4] >> 4) | ((q[j] >> 6) << 4);
  }
}

}  // namespace

float dot_q4_k_avx2(const unsigned char* row, const float* x, std::size_t n) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  // Scaled products and scaled minimums are gathered apart and subtracted once at the end.
  __m256 acc = _mm256_setzero_ps(), acc_min = _mm256_setzero_ps();
  // Whole blocks of 256 elements in 144 bytes; a remainder of n would be ignored.
  for (std::size_t b = 0; b < n / 256; ++b, row += 144) {
    const float d = half_at(row), dmin = half_at(row + 2);
    const unsigned char* scales = row + 4;
    const unsigned char* q = row + 16;
    for (int j = 0; j < 4; ++j, q += 32, x += 64) {
      const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
      int sc, m;
      __m256 qx, sx;
      scale_min(2 * j, scales, sc, m);
      sums_u8(_mm256_and_si256(raw, nibble), x, qx, sx);
      acc = _mm256_fmadd_ps(_mm256_set1_ps(d * static_cast<float>(sc)), qx, acc);
      acc_min = _mm256_fmadd_ps(_mm256_set1_ps(dmin * static_cast<float>(m)), sx, acc_min);
      scale_min(2 * j + 1, scales, sc, m);
      // There is no byte-wise shift, so 16-bit lanes are shifted and the mask removes the bits
      // that slid in from the neighbouring byte: 0xCDAB becomes 0x0CDA, then 0x0C0A.
      sums_u8(_mm256_and_si256(_mm256_srli_epi16(raw, 4), nibble), x + 32, qx, sx);
      acc = _mm256_fmadd_ps(_mm256_set1_ps(d * static_cast<float>(sc)), qx, acc);
      acc_min = _mm256_fmadd_ps(_mm256_set1_ps(dmin * static_cast<float>(m)), sx, acc_min);
    }
  }
  return sum_lanes(_mm256_sub_ps(acc, acc_min));
}

float dot_q6_k_avx2(const unsigned char* row, const float* x, std::size_t n) {
  const __m256i low4 = _mm256_set1_epi8(0x0F), low2 = _mm256_set1_epi8(0x03), bias = _mm256_set1_epi8(32);
  __m256 acc = _mm256_setzero_ps();
  for (std::size_t b = 0; b < n / 256; ++b, row += 210) {
    const unsigned char* ql = row;
    const unsigned char* qh = row + 128;
    const auto* sc = reinterpret_cast<const std::int8_t*>(row + 192);
    const float d = half_at(row + 208);
    // Each half of a block uses 64 bytes of low nibbles, 32 bytes of high bit pairs and eight
    // scales for 128 elements.
    for (int half = 0; half < 2; ++half, ql += 64, qh += 32, sc += 8, x += 128) {
      const __m256i l0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ql));
      const __m256i l1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ql + 32));
      const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(qh));
      auto high = [&](int shift) {
        // Masking to two bits before the left shift keeps each pair inside its own byte, landing
        // at bits 4 and 5.
        return _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(h, shift), low2), 4);
      };
      // The four runs of 32 elements in output order, matching q1 to q4 of the scalar q6_k: low
      // nibbles of both loads first, then their high nibbles.
      const __m256i quarters[4] = {
          _mm256_or_si256(_mm256_and_si256(l0, low4), high(0)),
          _mm256_or_si256(_mm256_and_si256(l1, low4), high(2)),
          _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(l0, 4), low4), high(4)),
          _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(l1, 4), low4), high(6)),
      };
      for (int k = 0; k < 4; ++k) {
        // Taking off 32 turns 0 to 63 into -32 to 31, which is why the bytes are widened as signed
        // from here on.
        const __m256i v = _mm256_sub_epi8(quarters[k], bias);
        const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
        const float* xs = x + 32 * k;
        __m256 s = _mm256_mul_ps(signed_bytes(lo), _mm256_loadu_ps(xs));
        s = _mm256_fmadd_ps(signed_bytes(_mm_srli_si128(lo, 8)), _mm256_loadu_ps(xs + 8), s);
        // Scales change every 16 elements, so the lower and upper 16 bytes are summed and scaled
        // separately.
        acc = _mm256_fmadd_ps(_mm256_set1_ps(d * static_cast<float>(sc[2 * k])), s, acc);
        s = _mm256_mul_ps(signed_bytes(hi), _mm256_loadu_ps(xs + 16));
        s = _mm256_fmadd_ps(signed_bytes(_mm_srli_si128(hi, 8)), _mm256_loadu_ps(xs + 24), s);
        acc = _mm256_fmadd_ps(_mm256_set1_ps(d * static_cast<float>(sc[2 * k + 1])), s, acc);
      }
    }
  }
  return sum_lanes(acc);
}

}  // namespace quendral

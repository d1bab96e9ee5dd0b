/*
 * Decodes quantized tensor blocks into floats and converts between 16-bit and 32-bit float
 * formats. dequantize_row cuts a row into blocks with the sizes from quant_block and hands each to
 * dequantize_block, which picks the decoder for the type. Each decoder reads scales, optional
 * minimums and packed integers at fixed offsets in its block and writes the elements in order. The
 * decoders keep no state and check no lengths, so the caller must supply whole blocks and room for
 * their elements.
 */
#include "core/models/quant_blocks.h"

#include <bit>
#include <cstring>

#include "core/models/gguf_facts.h"

namespace quendral {
namespace {

// Assembled from single bytes, so neither the pointer's alignment nor the machine's byte order
// matters.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
float half_at(const unsigned char* p) { return f16_to_f32(le16(p)); }

// The six-bit scale and minimum `j` of the twelve packed bytes of a Q4_K or
// Q5_K block.
void scale_min_k4(int j, const unsigned char* q, std::uint8_t& d, std::uint8_t& m) {
  // Bytes 0 to 3 hold scales 0 to 3 and bytes 4 to 7 minimums 0 to 3, six bits each. Their spare
  // top two bits complete entries 4 to 7, whose low nibbles share bytes 8 to 11. For j = 5 the
  // scale is the low nibble of q[9] with the top bits of q[1], and the minimum the high nibble of
  // q[9] with the top bits of q[5].
  if (j < 4) {
    d = q[j] & 63;
    m = q[j + 4] & 63;
  } else {
    d = static_cast<std::uint8_t>((q[j + 4] & 0xF) | ((q[j - 4] >> 6) << 4));
    m = static_cast<std::uint8_t>((q[j + 4] >> 4) | ((q[j] >> 6) << 4));
  }
}

void q4_0(const unsigned char* b, float* y) {
  const float d = half_at(b);
  const unsigned char* qs = b + 2;
  for (int j = 0; j < 16; ++j) {
    // Low nibbles are elements 0 to 15 and high nibbles 16 to 31. Subtracting 8 centres them on
    // zero: nibble 3 with a scale of 0.5 gives -2.5.
    y[j] = static_cast<float>((qs[j] & 0x0F) - 8) * d;
    y[j + 16] = static_cast<float>((qs[j] >> 4) - 8) * d;
  }
}

void q4_1(const unsigned char* b, float* y) {
  const float d = half_at(b), m = half_at(b + 2);
  const unsigned char* qs = b + 4;
  for (int j = 0; j < 16; ++j) {
    // Nibbles stay unsigned here and the stored minimum is added: nibble 6 with scale 0.5 and
    // minimum -2 gives 1.
    y[j] = static_cast<float>(qs[j] & 0x0F) * d + m;
    y[j + 16] = static_cast<float>(qs[j] >> 4) * d + m;
  }
}

void q5_0(const unsigned char* b, float* y) {
  const float d = half_at(b);
  const std::uint32_t qh = le32(b + 2);
  const unsigned char* qs = b + 6;
  for (int j = 0; j < 16; ++j) {
    // The fifth bit of element j is bit j of qh, moved to the value 16; for element j + 16 it is
    // bit j + 16, which a shift by j + 12 leaves in the same place.
    const int xh0 = static_cast<int>(((qh >> j) << 4) & 0x10);
    const int xh1 = static_cast<int>((qh >> (j + 12)) & 0x10);
    y[j] = static_cast<float>(((qs[j] & 0x0F) | xh0) - 16) * d;
    y[j + 16] = static_cast<float>(((qs[j] >> 4) | xh1) - 16) * d;
  }
}

void q5_1(const unsigned char* b, float* y) {
  const float d = half_at(b), m = half_at(b + 2);
  const std::uint32_t qh = le32(b + 4);
  const unsigned char* qs = b + 8;
  for (int j = 0; j < 16; ++j) {
    // The fifth bits are laid out as in q5_0, but the minimum replaces the offset of 16.
    const int xh0 = static_cast<int>(((qh >> j) << 4) & 0x10);
    const int xh1 = static_cast<int>((qh >> (j + 12)) & 0x10);
    y[j] = static_cast<float>((qs[j] & 0x0F) | xh0) * d + m;
    y[j + 16] = static_cast<float>((qs[j] >> 4) | xh1) * d + m;
  }
}

// Q8_0 and Q8_1: a half scale (and, for Q8_1, a half sum the products need
// no longer) before 32 signed bytes.
void q8_x(const unsigned char* b, std::size_t head, float* y) {
  const float d = half_at(b);
  for (int j = 0; j < 32; ++j) y[j] = static_cast<float>(static_cast<std::int8_t>(b[head + j])) * d;
}

void q2_k(const unsigned char* b, float* y) {
  // Sixteen scale bytes, 64 bytes of two-bit values, then the scale and minimum shared by the
  // block.
  const unsigned char* scales = b;
  const unsigned char* q = b + 16;
  const float d = half_at(b + 80), dmin = half_at(b + 82);
  int is = 0;
  for (int n = 0; n < 256; n += 128) {
    int shift = 0;
    for (int j = 0; j < 4; ++j) {
      for (int half = 0; half < 2; ++half) {
        // One byte serves 16 elements, the low nibble scaling the values and the high nibble the
        // minimum: 0x35 means scale 5 and minimum 3.
        const std::uint8_t sc = scales[is++];
        const float dl = d * static_cast<float>(sc & 0xF), ml = dmin * static_cast<float>(sc >> 4);
        for (int l = 0; l < 16; ++l)
          *y++ = dl * static_cast<float>(static_cast<std::int8_t>((q[l + 16 * half] >> shift) & 3)) - ml;
      }
      // Each byte of q holds four elements that lie 32 apart, so the same 32 bytes are read again
      // two bits higher. Element 40 is bits 2 and 3 of q[8].
      shift += 2;
    }
    q += 32;
  }
}

void q3_k(const unsigned char* b, float* y) {
  const unsigned char* hm = b;
  const unsigned char* q = b + 32;
  const float d_all = half_at(b + 108);
  constexpr std::uint32_t kmask1 = 0x03030303, kmask2 = 0x0f0f0f0f;
  std::uint32_t aux[4];
  // Sixteen six-bit scales in twelve bytes: the first eight hold two low nibbles each, the last
  // four the top two bits of four scales each. The masks work on four bytes at once.
  std::memcpy(aux, b + 96, 12);
  // The packed top bits are saved first because aux[2] is overwritten by the next line. Words 2
  // and 3 must also be built before words 0 and 1, whose high nibbles they take.
  const std::uint32_t tmp = aux[2];
  aux[2] = ((aux[0] >> 4) & kmask2) | (((tmp >> 4) & kmask1) << 4);
  aux[3] = ((aux[1] >> 4) & kmask2) | (((tmp >> 6) & kmask1) << 4);
  aux[0] = (aux[0] & kmask2) | (((tmp >> 0) & kmask1) << 4);
  aux[1] = (aux[1] & kmask2) | (((tmp >> 2) & kmask1) << 4);
  std::int8_t scales[16];
  std::memcpy(scales, aux, 16);
  int is = 0;
  std::uint8_t m = 1;
  for (int n = 0; n < 256; n += 128) {
    int shift = 0;
    for (int j = 0; j < 4; ++j) {
      for (int half = 0; half < 2; ++half) {
        // Six-bit scales are stored with an offset of 32, so they run from -32 to 31.
        const float dl = d_all * static_cast<float>(scales[is++] - 32);
        // The third bit comes from hm; when it is clear, 4 is subtracted, giving values from -4 to
        // 3. Low bits of 2 mean 2 with the bit set and -2 without it.
        for (int l = 16 * half; l < 16 * half + 16; ++l)
          *y++ = dl * static_cast<float>(static_cast<std::int8_t>((q[l] >> shift) & 3) - ((hm[l] & m) ? 0 : 4));
      }
      shift += 2;
      // The mask moves through all eight bits over the whole block while hm stays put, so it is
      // not reset with shift for the second 128 elements.
      m = static_cast<std::uint8_t>(m << 1);
    }
    q += 32;
  }
}

void q4_k(const unsigned char* b, float* y) {
  const float d = half_at(b), dmin = half_at(b + 2);
  const unsigned char* scales = b + 4;
  const unsigned char* q = b + 16;
  int is = 0;
  // Each pass covers two groups of 32 with their own scale and minimum: the low nibbles of 32
  // bytes come first, then the high nibbles of the same bytes. The minimum is subtracted, unlike
  // in q4_1.
  for (int j = 0; j < 256; j += 64) {
    std::uint8_t sc, m;
    scale_min_k4(is, scales, sc, m);
    const float d1 = d * sc, m1 = dmin * m;
    scale_min_k4(is + 1, scales, sc, m);
    const float d2 = d * sc, m2 = dmin * m;
    for (int l = 0; l < 32; ++l) *y++ = d1 * static_cast<float>(q[l] & 0xF) - m1;
    for (int l = 0; l < 32; ++l) *y++ = d2 * static_cast<float>(q[l] >> 4) - m2;
    q += 32;
    is += 2;
  }
}

void q5_k(const unsigned char* b, float* y) {
  const float d = half_at(b), dmin = half_at(b + 2);
  const unsigned char* scales = b + 4;
  const unsigned char* qh = b + 16;
  const unsigned char* ql = b + 48;
  int is = 0;
  // Each qh byte carries the fifth bits of eight elements. The two masks pick neighbouring bits
  // and move up by two each pass (1 and 2, 4 and 8, 16 and 32, 64 and 128), so qh itself does not
  // advance.
  std::uint8_t u1 = 1, u2 = 2;
  for (int j = 0; j < 256; j += 64) {
    std::uint8_t sc, m;
    scale_min_k4(is, scales, sc, m);
    const float d1 = d * sc, m1 = dmin * m;
    scale_min_k4(is + 1, scales, sc, m);
    const float d2 = d * sc, m2 = dmin * m;
    for (int l = 0; l < 32; ++l) *y++ = d1 * static_cast<float>((ql[l] & 0xF) + (qh[l] & u1 ? 16 : 0)) - m1;
    for (int l = 0; l < 32; ++l) *y++ = d2 * static_cast<float>((ql[l] >> 4) + (qh[l] & u2 ? 16 : 0)) - m2;
    ql += 32;
    is += 2;
    u1 = static_cast<std::uint8_t>(u1 << 2);
    u2 = static_cast<std::uint8_t>(u2 << 2);
  }
}

void q6_k(const unsigned char* b, float* y) {
  const unsigned char* ql = b;
  const unsigned char* qh = b + 128;
  const auto* sc = reinterpret_cast<const std::int8_t*>(b + 192);
  const float d = half_at(b + 208);
  for (int n = 0; n < 256; n += 128) {
    for (int l = 0; l < 32; ++l) {
      // Each run of 32 elements spans two groups of 16, so the scale index changes halfway; the
      // other runs use the scales 2, 4 and 6 further on.
      const int is = l / 16;
      // Four low bits from ql and two high bits from qh make 0 to 63, less 32: a nibble of 5 with
      // high bits 2 is 37, hence 5.
      const int q1 = static_cast<std::int8_t>((ql[l] & 0xF) | (((qh[l] >> 0) & 3) << 4)) - 32;
      const int q2 = static_cast<std::int8_t>((ql[l + 32] & 0xF) | (((qh[l] >> 2) & 3) << 4)) - 32;
      const int q3 = static_cast<std::int8_t>((ql[l] >> 4) | (((qh[l] >> 4) & 3) << 4)) - 32;
      const int q4 = static_cast<std::int8_t>((ql[l + 32] >> 4) | (((qh[l] >> 6) & 3) << 4)) - 32;
      y[l] = d * static_cast<float>(sc[is]) * static_cast<float>(q1);
      y[l + 32] = d * static_cast<float>(sc[is + 2]) * static_cast<float>(q2);
      y[l + 64] = d * static_cast<float>(sc[is + 4]) * static_cast<float>(q3);
      y[l + 96] = d * static_cast<float>(sc[is + 6]) * static_cast<float>(q4);
    }
    y += 128;
    ql += 64;
    qh += 32;
    sc += 8;
  }
}

void q8_k(const unsigned char* b, float* y) {
  float d;
  // This format's scale is a full 32-bit float, not a half.
  const std::uint32_t bits = le32(b);
  std::memcpy(&d, &bits, 4);
  for (int j = 0; j < 256; ++j) y[j] = d * static_cast<float>(static_cast<std::int8_t>(b[4 + j]));
}

}  // namespace

QuantBlock quant_block(GgmlType type) {
  // The strides come from this table while the decoders use fixed offsets, so the two have to
  // agree.
  const GgufTypeInfo info = gguf_type_info(static_cast<std::uint32_t>(type));
  return {static_cast<std::size_t>(info.block), static_cast<std::size_t>(info.block_bytes)};
}

float f16_to_f32(std::uint16_t h) {
  const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000) << 16;
  const std::uint32_t exponent = (h >> 10) & 0x1F;
  std::uint32_t mantissa = h & 0x3FF;
  std::uint32_t bits;
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000 | (mantissa << 13);
  } else if (exponent != 0) {
    // Changes the exponent bias from 15 to 127: 0x3C00 has exponent 15, which becomes 127, the
    // float 1.0.
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa == 0) {
    bits = sign;
  } else {
    // A subnormal half is a normal float: shift the mantissa up to its
    // leading one.
    int e = 113;
    // For 0x0001 the loop shifts ten times and leaves e at 103, which is 2^-24, the smallest half.
    while ((mantissa & 0x400) == 0) {
      mantissa <<= 1;
      --e;
    }
    bits = sign | (static_cast<std::uint32_t>(e) << 23) | ((mantissa & 0x3FF) << 13);
  }
  return std::bit_cast<float>(bits);
}

float bf16_to_f32(std::uint16_t bits) { return std::bit_cast<float>(static_cast<std::uint32_t>(bits) << 16); }

std::uint16_t f32_to_f16(float value) {
  std::uint32_t x = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t sign = x & 0x80000000u;
  x ^= sign;
  std::uint32_t out;
  // From 65536 up nothing fits a half. Values from 65520 reach infinity in the last branch
  // instead, where rounding carries into the exponent.
  if (x >= (143u << 23)) {
    out = x > (255u << 23) ? 0x7E00 : 0x7C00;  // NaN stays NaN, the rest is infinity
  } else if (x < (113u << 23)) {
    // Subnormal or zero: adding 0.5 puts the bits where a half's subnormal
    // mantissa stands, rounded to nearest even by the addition itself.
    const std::uint32_t magic = 126u << 23;
    // Floats between 0.5 and 1 are spaced 2^-24 apart, exactly a half's smallest step, so an input
    // of 2^-24 yields 1.
    out = std::bit_cast<std::uint32_t>(std::bit_cast<float>(x) + std::bit_cast<float>(magic)) - magic;
  } else {
    const std::uint32_t odd = (x >> 13) & 1;
    // Rebiases the exponent and rounds in one addition. On a tie the thirteen dropped bits are
    // 0x1000: adding 0xFFF does not carry, so an even result stays, while the extra 1 for an odd
    // result carries it up.
    x += (static_cast<std::uint32_t>(15 - 127) << 23) + 0xFFF + odd;
    out = x >> 13;
  }
  return static_cast<std::uint16_t>(out | (sign >> 16));
}

void dequantize_block(GgmlType type, const unsigned char* b, float* y) {
  // A type added to GgmlType needs a case here, or y is left unwritten.
  switch (type) {
    case GgmlType::F32: std::memcpy(y, b, 4); break;
    case GgmlType::F16: *y = half_at(b); break;
    case GgmlType::BF16: *y = bf16_to_f32(le16(b)); break;
    case GgmlType::Q4_0: q4_0(b, y); break;
    case GgmlType::Q4_1: q4_1(b, y); break;
    case GgmlType::Q5_0: q5_0(b, y); break;
    case GgmlType::Q5_1: q5_1(b, y); break;
    case GgmlType::Q8_0: q8_x(b, 2, y); break;
    case GgmlType::Q8_1: q8_x(b, 4, y); break;
    case GgmlType::Q2_K: q2_k(b, y); break;
    case GgmlType::Q3_K: q3_k(b, y); break;
    case GgmlType::Q4_K: q4_k(b, y); break;
    case GgmlType::Q5_K: q5_k(b, y); break;
    case GgmlType::Q6_K: q6_k(b, y); break;
    case GgmlType::Q8_K: q8_k(b, y); break;
  }
}

void dequantize_row(GgmlType type, const unsigned char* bytes, float* out, std::size_t count) {
  const QuantBlock block = quant_block(type);
  if (type == GgmlType::F32) {
    std::memcpy(out, bytes, count * 4);
    return;
  }
  // Elements past the last whole block are not written.
  for (std::size_t i = 0; i < count / block.elements; ++i)
    dequantize_block(type, bytes + i * block.bytes, out + i * block.elements);
}

}  // namespace quendral

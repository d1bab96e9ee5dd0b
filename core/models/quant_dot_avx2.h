#pragma once
// The dot products of one quantized row with floats on AVX2, FMA and F16C;
// compiled for those alone and called only when the processor has them.

#include <cstddef>

namespace quendral {

float dot_f32_avx2(const float* a, const float* x, std::size_t n);
float dot_f16_avx2(const unsigned char* row, const float* x, std::size_t n);
float dot_q8_0_avx2(const unsigned char* row, const float* x, std::size_t n);
float dot_q4_k_avx2(const unsigned char* row, const float* x, std::size_t n);
float dot_q6_k_avx2(const unsigned char* row, const float* x, std::size_t n);

}  // namespace quendral

#pragma once
// Products of a quantized weight matrix with vectors of 32-bit floats: one
// row's dot product for every accepted type (Q4_K, Q6_K, Q8_0, F16 and F32
// on AVX2 when the processor has it, chosen at run time), and whole
// matrix-vector products with the rows shared out over threads.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/models/gguf_reader.h"

namespace quendral {

// A matrix of `rows` rows of `cols` elements each, in the file's own bytes.
struct QuantMatrix {
  GgmlType type = GgmlType::F32;
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<unsigned char> bytes;

  std::size_t row_bytes() const;
  const unsigned char* row(std::size_t r) const { return bytes.data() + r * row_bytes(); }
};

// The dot product of one row of `n` elements of `type` with `x`.
float dot_row(GgmlType type, const unsigned char* row, const float* x, std::size_t n);

// y[t × rows + r] = row r · x[t × cols ...], for `tokens` vectors side by side.
void multiply(const QuantMatrix& w, const float* x, std::size_t tokens, float* y);

// Whether the AVX2 paths are taken; a test can turn them off.
bool quant_simd_enabled();
void set_quant_simd_enabled(bool on);

}  // namespace quendral

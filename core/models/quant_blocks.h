#pragma once
// The block formats of quantized tensors as GGML lays them out, turned back
// into 32-bit floats. Every type the GGUF reader accepts is covered; the
// arithmetic is done in single precision in the formats' own order, so the
// values are exactly those of the formats' reference dequantisation.

#include <cstddef>
#include <cstdint>

#include "core/models/gguf_reader.h"

namespace quendral {

struct QuantBlock {
  std::size_t elements = 1;  // per block
  std::size_t bytes = 4;     // per block
};
QuantBlock quant_block(GgmlType type);

float f16_to_f32(std::uint16_t bits);
float bf16_to_f32(std::uint16_t bits);
std::uint16_t f32_to_f16(float value);  // rounded to nearest even

// `count` elements (whole blocks) of `type` from `bytes` into `out`.
void dequantize_row(GgmlType type, const unsigned char* bytes, float* out, std::size_t count);

// One block of `type` into `out` (quant_block(type).elements floats); the
// inline form the dot products build on.
void dequantize_block(GgmlType type, const unsigned char* block, float* out);

}  // namespace quendral

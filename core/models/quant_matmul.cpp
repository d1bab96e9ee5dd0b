/*
 * Multiplies a matrix of stored rows by one or more float vectors, splitting the rows over the
 * work pool when there is enough work. multiply calls dot_row for each pair of row and vector, and
 * dot_row takes an AVX2 routine if the type has one and otherwise decodes to floats. The SIMD
 * switch is one flag for the whole process, read again on each dot product, so changing it during
 * a multiplication can mix both paths.
 */
#include "core/models/quant_matmul.h"

#include <algorithm>
#include <atomic>

#include "core/models/quant_blocks.h"
#include "core/models/quant_dot_avx2.h"
#include "core/index/work_pool.h"
#include "core/base/processor_features.h"

namespace quendral {
namespace {

bool processor_has_avx2() {
  return processor_has(ProcessorFeature::Avx2) && processor_has(ProcessorFeature::Fma) &&
         processor_has(ProcessorFeature::F16c);
}

std::atomic<bool>& simd_wish() {
  static std::atomic<bool> on{true};
  return on;
}

bool use_simd() {
  // The processor is asked once; the wish is loaded each time. Relaxed order is enough because the
  // flag guards no other data.
  static const bool available = processor_has_avx2();
  return available && simd_wish().load(std::memory_order_relaxed);
}

float dot_floats(const float* a, const float* x, std::size_t n) {
  // Four interleaved sums, joined in pairs at the end; leftover elements go to s0.
  float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += a[i] * x[i];
    s1 += a[i + 1] * x[i + 1];
    s2 += a[i + 2] * x[i + 2];
    s3 += a[i + 3] * x[i + 3];
  }
  for (; i < n; ++i) s0 += a[i] * x[i];
  return (s0 + s1) + (s2 + s3);
}

// Any type: each block turned into floats, then multiplied.
float dot_by_blocks(GgmlType type, const unsigned char* row, const float* x, std::size_t n) {
  const QuantBlock block = quant_block(type);
  // Has to hold the largest block, which is 256 elements for the K formats.
  float buffer[256];
  float sum = 0;
  const bool simd = use_simd();
  // Each pass multiplies a full block, so n must be a multiple of block.elements or the last pass
  // would read past x.
  for (std::size_t i = 0; i < n; i += block.elements, row += block.bytes) {
    dequantize_block(type, row, buffer);
    sum += simd && block.elements >= 8 ? dot_f32_avx2(buffer, x + i, block.elements)
                                       : dot_floats(buffer, x + i, block.elements);
  }
  return sum;
}

}  // namespace

bool quant_simd_enabled() { return use_simd(); }
void set_quant_simd_enabled(bool on) { simd_wish().store(on); }

std::size_t QuantMatrix::row_bytes() const {
  const QuantBlock block = quant_block(type);
  // The division comes first, so a partial block at the end of a row adds no bytes.
  return cols / block.elements * block.bytes;
}

float dot_row(GgmlType type, const unsigned char* row, const float* x, std::size_t n) {
  if (use_simd()) {
    switch (type) {
      case GgmlType::F32: return dot_f32_avx2(reinterpret_cast<const float*>(row), x, n);
      case GgmlType::F16: return dot_f16_avx2(row, x, n);
      case GgmlType::Q8_0: return dot_q8_0_avx2(row, x, n);
      case GgmlType::Q4_K: return dot_q4_k_avx2(row, x, n);
      case GgmlType::Q6_K: return dot_q6_k_avx2(row, x, n);
      // Types without their own routine fall through to the code below, where dot_by_blocks may
      // still use AVX2 on decoded floats.
      default: break;
    }
  }
  if (type == GgmlType::F32) return dot_floats(reinterpret_cast<const float*>(row), x, n);
  if (type == GgmlType::F16 || type == GgmlType::BF16) {
    float sum = 0, value;
    for (std::size_t i = 0; i < n; ++i) {
      dequantize_block(type, row + 2 * i, &value);
      sum += value * x[i];
    }
    return sum;
  }
  return dot_by_blocks(type, row, x, n);
}

void multiply(const QuantMatrix& w, const float* x, std::size_t tokens, float* y) {
  // A few hundred thousand multiply-adds a slice: small matrices stay on
  // the calling thread.
  const std::size_t min_rows = std::max<std::size_t>(1, (1u << 18) / std::max<std::size_t>(1, w.cols * tokens));
  // At most one slice a thread of the process's work pool, and at most 8;
  // the pool is not asked for a product of one slice.
  const std::size_t wanted = (w.rows + min_rows - 1) / min_rows;
  const std::size_t slices = wanted <= 1 ? 1 : std::min(wanted, std::clamp<std::size_t>(work_pool_threads(), 1, 8));
  // Rounded up so the slices cover all rows. With 4096 columns and one token, min_rows is 64; 1000
  // rows want 16 slices, and if the pool allows 8, each takes 125.
  const std::size_t per = (w.rows + slices - 1) / slices;
  auto slice_rows = [&](std::size_t slice) {
    // Rounding up can leave the last slices short or empty, so both ends are held to the row
    // count.
    const std::size_t begin = std::min(w.rows, slice * per), end = std::min(w.rows, begin + per);
    for (std::size_t r = begin; r < end; ++r) {
      const unsigned char* row = w.row(r);
      // Results lie token by token, w.rows floats each. A slice writes just its own r positions,
      // so slices need no locking, and one row serves all tokens before the next is touched.
      for (std::size_t t = 0; t < tokens; ++t) y[t * w.rows + r] = dot_row(w.type, row, x + t * w.cols, w.cols);
    }
  };
  // One slice stays on the calling thread, without the pool.
  if (slices == 1)
    slice_rows(0);
  else
    run_on_work_pool(slices, slice_rows);
}

}  // namespace quendral

#pragma once
// Test helper: a tiny Qwen3 model written as a GGUF file, with random
// weights in F32 or in the quantized types of the published models (Q4_K
// for most matrices, Q6_K for the down projection, the embedding and the
// output), whose magnitudes keep the activations near 1.

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/models/quant_blocks.h"
#include "tests/models/gguf_bytes.h"
#include "tests/models/qwen3_tensors.h"

namespace quendral::testing {

struct TinyQwen3 {
  std::uint32_t vocab = 48, embedding = 256, heads = 4, kv_heads = 2, head_dim = 64, blocks = 2, ffn = 512;
  std::uint32_t context = 4096;
  bool quantized = false;
  bool with_output = true;
  std::uint32_t dtype = 0;         // general.dtype
  bool block_count_as_u64 = false;
  std::uint32_t declared_head_dim = 0;  // a key_length other than the weights' own
  std::uint64_t padded_to = 0;     // zero bytes added up to this size
  std::uint32_t seed = 1;
  // A model that draws this token every time: its blocks add nothing, every
  // token's embedding is the same, and only this token's output row is not
  // zero (its weights are always F32).
  std::optional<std::uint32_t> says;

  std::string bytes() const {
    std::mt19937 random(seed);
    GgufBytes head;
    head.text("general.architecture", "qwen3")
        .u32("qwen3.attention.head_count", heads)
        .u32("qwen3.attention.head_count_kv", kv_heads)
        .u32("qwen3.attention.key_length", declared_head_dim ? declared_head_dim : head_dim);
    if (block_count_as_u64)
      head.u64("qwen3.block_count", blocks);
    else
      head.u32("qwen3.block_count", blocks);
    head.u32("qwen3.embedding_length", embedding)
        .u32("qwen3.context_length", context)
        .f32("qwen3.attention.layer_norm_rms_epsilon", 1e-6f)
        .f32("qwen3.rope.freq_base", 1000000.0f)
        .u32("general.dtype", dtype);

    std::string data;
    for (const Qwen3Tensor& t : qwen3_tensors({vocab, embedding, heads, kv_heads, head_dim, blocks, ffn},
                                              GgmlType::Q4_K, with_output)) {
      std::string bytes;
      GgmlType type = GgmlType::F32;
      if (t.dims.size() == 1) {
        bytes = norm(t.dims[0], random);
      } else {
        type = quantized && !says ? t.type : GgmlType::F32;
        bytes = weights(type, t.dims[0] * t.dims[1], random);
        if (says) bytes = saying(t.name, t.dims[0], t.dims[1]);
      }
      head.tensor(t.name, innermost_first(t.dims), static_cast<std::uint32_t>(type), data.size());
      data += bytes;
      while (data.size() % 32) data += '\0';
    }
    std::string out = head.aligned_bytes() + data;
    if (out.size() < padded_to) out.append(padded_to - out.size(), '\0');
    return out;
  }

  // A norm's weights, around one.
  static std::string norm(std::uint64_t n, std::mt19937& random) {
    std::uniform_real_distribution<float> around_one(0.5f, 1.5f);
    std::string data(n * 4, '\0');
    for (std::uint64_t i = 0; i < n; ++i) {
      const float v = around_one(random);
      std::memcpy(data.data() + 4 * i, &v, 4);
    }
    return data;
  }

  std::string saying(const std::string& name, std::uint64_t rows, std::uint64_t cols) const {
    std::string data(rows * cols * 4, '\0');
    const auto fill = [&](std::uint64_t from, std::uint64_t count) {
      const float v = 0.1f;
      for (std::uint64_t i = from; i < from + count; ++i) std::memcpy(data.data() + 4 * i, &v, 4);
    };
    if (name == "token_embd.weight") fill(0, rows * cols);
    if (name == "output.weight") fill(*says * cols, cols);
    return data;
  }

  static void half(std::string& o, std::size_t at, float v) {
    const std::uint16_t h = f32_to_f16(v);
    std::memcpy(o.data() + at, &h, 2);
  }

  // Weights of about ±0.1 to ±0.5.
  static std::string weights(GgmlType type, std::uint64_t n, std::mt19937& random) {
    std::uniform_real_distribution<float> uniform(-0.15f, 0.15f);
    std::string data;
    if (type == GgmlType::F32) {
      data.resize(n * 4);
      for (std::uint64_t i = 0; i < n; ++i) {
        const float v = uniform(random);
        std::memcpy(data.data() + 4 * i, &v, 4);
      }
      return data;
    }
    const QuantBlock block = quant_block(type);
    data.resize(n / block.elements * block.bytes);
    for (char& c : data) c = static_cast<char>(random());
    for (std::size_t b = 0; b < data.size(); b += block.bytes) {
      if (type == GgmlType::Q4_K) {
        half(data, b, 0.0004f);
        half(data, b + 2, 0.0008f);
      } else {
        half(data, b + 208, 0.00003f);
      }
    }
    return data;
  }
};

}  // namespace quendral::testing

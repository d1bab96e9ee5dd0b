#pragma once
// Test helper: a tiny Qwen3 model written as a GGUF file, with random
// weights in F32 or in the quantized types of the published models (Q4_K
// for most matrices, Q6_K for the down projection, the embedding and the
// output), whose magnitudes keep the activations near 1.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/models/quant_blocks.h"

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
    std::vector<std::pair<std::string, std::function<void(std::string&)>>> meta;
    auto u32 = [&](const std::string& k, std::uint32_t v) {
      meta.push_back({k, [=](std::string& o) { put(o, 4, 4); put(o, v, 4); }});
    };
    auto f32 = [&](const std::string& k, float v) {
      meta.push_back({k, [=](std::string& o) {
                        std::uint32_t bits;
                        std::memcpy(&bits, &v, 4);
                        put(o, 6, 4);
                        put(o, bits, 4);
                      }});
    };
    meta.push_back({"general.architecture", [](std::string& o) { put(o, 8, 4); str(o, "qwen3"); }});
    u32("qwen3.attention.head_count", heads);
    u32("qwen3.attention.head_count_kv", kv_heads);
    u32("qwen3.attention.key_length", declared_head_dim ? declared_head_dim : head_dim);
    if (block_count_as_u64)
      meta.push_back({"qwen3.block_count", [b = blocks](std::string& o) { put(o, 10, 4); put(o, b, 8); }});
    else
      u32("qwen3.block_count", blocks);
    u32("qwen3.embedding_length", embedding);
    u32("qwen3.context_length", context);
    f32("qwen3.attention.layer_norm_rms_epsilon", 1e-6f);
    f32("qwen3.rope.freq_base", 1000000.0f);
    u32("general.dtype", dtype);

    struct Tensor {
      std::string name;
      std::vector<std::uint64_t> dims;  // outermost first
      GgmlType type;
      std::string data;
    };
    std::vector<Tensor> tensors;
    auto matrix = [&](const std::string& name, std::uint64_t rows, std::uint64_t cols, GgmlType quant) {
      const GgmlType type = quantized && !says ? quant : GgmlType::F32;
      std::string data = weights(type, rows * cols, random);
      if (says) data = saying(name, rows, cols);
      tensors.push_back({name, {rows, cols}, type, std::move(data)});
    };
    auto norm = [&](const std::string& name, std::uint64_t n) {
      std::uniform_real_distribution<float> around_one(0.5f, 1.5f);
      std::string data(n * 4, '\0');
      for (std::uint64_t i = 0; i < n; ++i) {
        const float v = around_one(random);
        std::memcpy(data.data() + 4 * i, &v, 4);
      }
      tensors.push_back({name, {n}, GgmlType::F32, data});
    };
    matrix("token_embd.weight", vocab, embedding, GgmlType::Q6_K);
    for (std::uint32_t b = 0; b < blocks; ++b) {
      const std::string at = "blk." + std::to_string(b) + ".";
      matrix(at + "attn_q.weight", heads * head_dim, embedding, GgmlType::Q4_K);
      matrix(at + "attn_k.weight", kv_heads * head_dim, embedding, GgmlType::Q4_K);
      matrix(at + "attn_v.weight", kv_heads * head_dim, embedding, GgmlType::Q4_K);
      matrix(at + "attn_output.weight", embedding, heads * head_dim, GgmlType::Q4_K);
      norm(at + "attn_q_norm.weight", head_dim);
      norm(at + "attn_k_norm.weight", head_dim);
      norm(at + "attn_norm.weight", embedding);
      norm(at + "ffn_norm.weight", embedding);
      matrix(at + "ffn_gate.weight", ffn, embedding, GgmlType::Q4_K);
      matrix(at + "ffn_up.weight", ffn, embedding, GgmlType::Q4_K);
      matrix(at + "ffn_down.weight", embedding, ffn, GgmlType::Q6_K);
    }
    norm("output_norm.weight", embedding);
    if (with_output) matrix("output.weight", vocab, embedding, GgmlType::Q6_K);

    std::string out = "GGUF";
    put(out, 3, 4);
    put(out, tensors.size(), 8);
    put(out, meta.size(), 8);
    for (auto& [key, value] : meta) {
      str(out, key);
      value(out);
    }
    std::uint64_t offset = 0;
    for (const Tensor& t : tensors) {
      str(out, t.name);
      put(out, t.dims.size(), 4);
      for (auto d = t.dims.rbegin(); d != t.dims.rend(); ++d) put(out, *d, 8);
      put(out, static_cast<std::uint32_t>(t.type), 4);
      put(out, offset, 8);
      offset += (t.data.size() + 31) / 32 * 32;
    }
    while (out.size() % 32) out += '\0';
    for (const Tensor& t : tensors) {
      out += t.data;
      while (out.size() % 32) out += '\0';
    }
    if (out.size() < padded_to) out.append(padded_to - out.size(), '\0');
    return out;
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

  static void put(std::string& o, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) o += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  static void str(std::string& o, const std::string& s) {
    put(o, s.size(), 8);
    o += s;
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

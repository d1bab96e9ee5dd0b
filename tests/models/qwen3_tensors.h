#pragma once
// The tensors of a Qwen3 model file in the order the published files list
// them: the tests' tiny models and the chat bench's full-size one are both
// written from this list.

#include <cstdint>
#include <string>
#include <vector>

#include "core/models/gguf_reader.h"

namespace quendral::testing {

struct Qwen3Shape {
  std::uint64_t vocab, embedding, heads, kv_heads, head_dim, blocks, ffn;
};

struct Qwen3Tensor {
  std::string name;
  std::vector<std::uint64_t> dims;  // outermost first; one dimension for a norm
  GgmlType type;                    // the quantized type of a matrix; F32 for a norm
};

// Matrices are Q4_K, the embedding, the output and the down projections
// Q6_K; `value_type` is the value projection's (the 1.7B file keeps it in
// Q6_K). Without `with_output` the output is tied to the embedding.
inline std::vector<Qwen3Tensor> qwen3_tensors(const Qwen3Shape& s, GgmlType value_type, bool with_output) {
  std::vector<Qwen3Tensor> list;
  auto matrix = [&](std::string name, std::uint64_t rows, std::uint64_t cols, GgmlType type) {
    list.push_back({std::move(name), {rows, cols}, type});
  };
  auto norm = [&](std::string name, std::uint64_t n) { list.push_back({std::move(name), {n}, GgmlType::F32}); };
  matrix("token_embd.weight", s.vocab, s.embedding, GgmlType::Q6_K);
  for (std::uint64_t b = 0; b < s.blocks; ++b) {
    const std::string at = "blk." + std::to_string(b) + ".";
    matrix(at + "attn_q.weight", s.heads * s.head_dim, s.embedding, GgmlType::Q4_K);
    matrix(at + "attn_k.weight", s.kv_heads * s.head_dim, s.embedding, GgmlType::Q4_K);
    matrix(at + "attn_v.weight", s.kv_heads * s.head_dim, s.embedding, value_type);
    matrix(at + "attn_output.weight", s.embedding, s.heads * s.head_dim, GgmlType::Q4_K);
    norm(at + "attn_q_norm.weight", s.head_dim);
    norm(at + "attn_k_norm.weight", s.head_dim);
    norm(at + "attn_norm.weight", s.embedding);
    norm(at + "ffn_norm.weight", s.embedding);
    matrix(at + "ffn_gate.weight", s.ffn, s.embedding, GgmlType::Q4_K);
    matrix(at + "ffn_up.weight", s.ffn, s.embedding, GgmlType::Q4_K);
    matrix(at + "ffn_down.weight", s.embedding, s.ffn, GgmlType::Q6_K);
  }
  norm("output_norm.weight", s.embedding);
  if (with_output) matrix("output.weight", s.vocab, s.embedding, GgmlType::Q6_K);
  return list;
}

// The file's table wants the dimensions innermost first.
inline std::vector<std::uint64_t> innermost_first(std::vector<std::uint64_t> dims) {
  return {dims.rbegin(), dims.rend()};
}

}  // namespace quendral::testing

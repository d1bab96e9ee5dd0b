#pragma once
// The Qwen3 decoder on the processor: its hyper-parameters and weights taken
// from a GGUF file, and the forward pass over a run of token ids with a key
// and value cache of 2,048 positions per block. The large matrices stay in
// their quantized form; the embedding table and the norms are floats.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/models/gguf_reader.h"
#include "core/models/quant_matmul.h"

namespace quendral {

inline constexpr std::size_t kChatContext = 2048;

struct Qwen3Params {
  std::uint32_t heads = 0;
  std::uint32_t kv_heads = 0;
  std::uint32_t head_dim = 0;
  std::uint32_t blocks = 0;
  std::uint32_t embedding = 0;
  std::uint32_t context = 0;
  double epsilon = 0;
  double rope_base = 0;
  bool half_work = true;  // "general.dtype" other than 0: 16-bit working floats
};

// The hyper-parameters under their "qwen3." keys, each of exactly its type:
// "cannot find {key} in metadata", "not a u32 U64(…)", "not a f32 …".
GgufRead<Qwen3Params> read_qwen3_params(const GgufHeader& header);

struct Qwen3Block {
  std::vector<float> attn_norm, q_norm, k_norm, ffn_norm;
  QuantMatrix q, k, v, o, gate, up, down;
  std::vector<float> keys, values;  // position × kv_heads × head_dim, grown as positions are read
};

class Qwen3Model {
 public:
  Qwen3Params params;
  std::size_t vocab = 0;
  std::vector<float> token_embd;  // vocab × embedding
  std::vector<Qwen3Block> blocks;
  std::vector<float> output_norm;
  QuantMatrix output;
  std::vector<float> rope_cos, rope_sin;  // position × head_dim / 2

  // Every block forgets its earlier positions.
  void clear_caches();
  // Reads `ids` at positions `position` onwards and gives the logits of the
  // last one (vocab floats). Refused, with a text, past the 2,048 positions
  // of the caches or for an id outside the vocabulary.
  GgufRead<std::vector<float>> forward(std::span<const std::uint32_t> ids, std::size_t position);
};

// The decoder built from the file's tensors; "output.weight" falls back to
// the embedding table when it cannot be read. Shapes that do not fit end
// with a text.
GgufRead<Qwen3Model> build_qwen3_model(GgufInput& in, const GgufHeader& header);

}  // namespace quendral

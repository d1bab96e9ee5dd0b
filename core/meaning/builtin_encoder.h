#pragma once
// The built-in meaning model run in this process: a BERT encoder whose
// weights are mapped read-only from model.safetensors (every offset and
// shape checked against the file and config.json before use), its texts
// cut into tokens by the model's own tokenizer, each text's token vectors
// averaged and made unit length.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/meaning/unigram_tokenizer.h"

namespace quendral {

struct BertConfig {
  std::uint64_t vocab_size = 0;
  std::uint64_t hidden_size = 0;
  std::uint64_t num_hidden_layers = 0;
  std::uint64_t num_attention_heads = 0;
  std::uint64_t intermediate_size = 0;
  std::string hidden_act;  // "gelu", "geluapproximate" (or "gelu_new"), "relu"
  double layer_norm_eps = 1e-12;
  std::uint64_t max_position_embeddings = 0;
  std::uint64_t type_vocab_size = 0;
  std::uint32_t pad_token_id = 0;
};

// config.json; "encoder.bad" naming the key that is missing or wrong.
Result<BertConfig> read_bert_config(std::string_view json);

class EncoderModel;

// The bytes of a safetensors file checked as load_encoder_model checks the
// mapped file: the header, every tensor's offsets, dtype and shape.
Status check_encoder_weights(std::string_view file, const BertConfig& config);

// model.safetensors of `folder`, mapped and checked against `config`.
Result<std::shared_ptr<const EncoderModel>> load_encoder_model(const std::filesystem::path& folder,
                                                                const BertConfig& config);

using EncoderVector = std::vector<float>;

// Up to 8 texts in one pass, padded to the longest; one unit vector per
// text (empty for one without length), or why the chunk failed.
Result<std::vector<EncoderVector>> encode_chunk(const EncoderModel& model, const UnigramTokenizer& tokenizer,
                                                std::uint32_t pad_token_id, const std::vector<std::string>& texts);

// The model, its tokenizer and its padding token: what encode_texts needs.
struct BuiltinEncoder {
  std::shared_ptr<const EncoderModel> model;
  UnigramTokenizer tokenizer;
  std::uint32_t pad_token_id = 0;
};

// The folder's three files read and checked.
Result<std::shared_ptr<const BuiltinEncoder>> load_builtin_encoder(const std::filesystem::path& folder);

inline constexpr std::size_t kEncoderChunk = 8;

// One vector per text in order, in chunks of 8; a chunk that fails is
// tried text by text, and a text that fails alone gets an empty vector.
std::vector<EncoderVector> encode_texts(const BuiltinEncoder& encoder, const std::vector<std::string>& texts);

// Each vector divided by its length; empty when it has none.
std::vector<EncoderVector> normalize_vectors(std::vector<EncoderVector> vectors);

}  // namespace quendral

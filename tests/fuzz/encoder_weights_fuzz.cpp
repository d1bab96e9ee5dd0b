// Fuzzes the check of the built-in meaning model's weights: any bytes as a
// safetensors file for a small fixed configuration are taken or refused
// without reading outside them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/meaning/builtin_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  BertConfig config;
  config.vocab_size = 4;
  config.hidden_size = 2;
  config.num_hidden_layers = 1;
  config.num_attention_heads = 1;
  config.intermediate_size = 2;
  config.hidden_act = "gelu";
  config.max_position_embeddings = 4;
  config.type_vocab_size = 1;
  (void)check_encoder_weights(std::string_view(reinterpret_cast<const char*>(data), size), config);
  return 0;
}

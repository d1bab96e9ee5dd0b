// Fuzzes the reader of tokenizer.json: the input is the file. It reads or
// ends with a text; a tokenizer it reads encodes a few texts, and every id
// it gives decodes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/models/bpe_tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  const ModelRead<BpeTokenizer> tokenizer = BpeTokenizer::from_json(json);
  if (!tokenizer) {
    if (tokenizer.error.empty()) std::abort();
    return 0;
  }
  for (std::string_view text : {std::string_view("ab ab\n\n<|im_end|>x"), json.substr(0, 64)}) {
    const auto ids = tokenizer.value->encode(text);
    if (!ids) continue;
    IncrementalDecoder decoder(*tokenizer.value);
    for (std::uint32_t id : *ids.value) (void)decoder.feed(id);
    (void)tokenizer.value->decode_bytes(*ids.value, true);
  }
  return 0;
}

// Fuzzes the reader of the built-in meaning model's tokenizer.json: any
// text is read or refused, and a tokenizer read turns a few texts into ids
// of its own vocabulary.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/meaning/unigram_tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  auto tokenizer = UnigramTokenizer::read(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!tokenizer) return 0;
  for (std::string_view text : {"", "Hello  w\xc3\xb6rld", "\xef\xbd\x86 \xe6\xb8\xaf \xff\xfe x"}) {
    for (std::uint32_t id : tokenizer->encode(text, 16))
      if (id >= tokenizer->vocabulary_size()) std::abort();
  }
  return 0;
}

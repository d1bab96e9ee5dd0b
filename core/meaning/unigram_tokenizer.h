#pragma once
// The built-in meaning model's tokenizer, read from its tokenizer.json: a
// Unigram model over sentence pieces, the precompiled character map that
// normalises text before it, the Metaspace pre-tokenizer (spaces become
// "▁", one put before the text) and the text framed by its start and end
// tokens. Read once; its settings never change after, so threads share it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace quendral {

struct UnigramData;

class UnigramTokenizer {
 public:
  // Fails with "tokenizer.bad" and what is wrong with the text.
  static Result<UnigramTokenizer> read(std::string_view json);

  // The ids of the text framed by the start and end tokens, cut to
  // `max_tokens` in all.
  std::vector<std::uint32_t> encode(std::string_view text, std::size_t max_tokens = 512) const;
  // The text as the model reads it: normalised, spaces as "▁".
  std::string normalize(std::string_view text) const;

  std::size_t vocabulary_size() const;

 private:
  std::shared_ptr<const UnigramData> data_;
};

}  // namespace quendral

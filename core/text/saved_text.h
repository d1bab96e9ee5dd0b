#pragma once
// Text turned back into the bytes of the file it came from: its encoding and
// its line ends. The exact inverse of the strict decoder for every text it
// decodes.

#include <optional>
#include <string>
#include <string_view>

#include "core/text/text_decoding.h"

namespace quendral {

struct SavedBytes {
  std::string bytes;
  // The first character the encoding cannot hold; `bytes` is then unusable.
  std::optional<char32_t> unencodable;
};

// `text` (UTF-8, LF line ends) with every LF made CR LF when `crlf` is set,
// then encoded with the byte-order mark of `encoding`, if it has one.
SavedBytes encode_saved_text(std::string_view text, TextEncoding encoding, bool crlf);

}  // namespace quendral

#pragma once
// A decoder of one encoding fed in pieces: a character split between two
// pieces decodes whole, malformed input becomes U+FFFD, and a byte-order
// mark of the decoder's own encoding at the very start can be dropped.
// ICU's converters serve the legacy encodings (opened on first use); when
// ICU is missing they fall back to windows-1252.

#include <memory>
#include <string>
#include <string_view>

#include "core/text/encoding_label.h"

namespace quendral {

class StreamDecoder {
 public:
  StreamDecoder(Encoding encoding, bool drop_bom);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // Appends the UTF-8 text of `bytes` to `out`; `last` flushes what a cut
  // character left pending.
  void decode(std::string_view bytes, bool last, std::string& out);

 private:
  struct Icu;
  Encoding encoding_;
  bool drop_bom_;
  bool started_ = false;
  bool replaced_ = false;  // the replacement decoder has given its U+FFFD
  std::string pending_;    // bytes of a character cut by the piece's end
  std::unique_ptr<Icu> icu_;
};

// Whether ICU has a converter for `name` (an ICU name or alias).
bool icu_knows_encoding(const char* name);

// The whole of `bytes` decoded at once.
std::string decode_bytes(Encoding encoding, std::string_view bytes, bool drop_bom);

}  // namespace quendral

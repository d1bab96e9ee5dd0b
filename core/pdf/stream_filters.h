#pragma once
// Undoing a PDF stream's filters within a hard limit on the decoded size,
// so that a small compressed stream cannot expand into gigabytes. It never
// fails outright: a stream it cannot decode comes back raw, and only one
// that would pass the limit is refused.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/pdf/pdf_object.h"

namespace quendral::pdf {

struct DecodedContent {
  enum class Kind {
    Raw,      // `raw` is the stream's own content: no filter, a filter not
              // handled here, or a failed step
    Decoded,  // `bytes` is the content with every filter undone
    Refused,  // the decoded content would exceed the limit
  };
  Kind kind = Kind::Raw;
  std::string_view raw;
  std::string bytes;

  // The decoded bytes, or the raw content; empty when refused.
  std::string_view content() const { return kind == Kind::Decoded ? std::string_view(bytes) : raw; }
};

// FlateDecode (with the PNG predictors 10 to 15), LZWDecode and
// ASCII85Decode are undone; every other filter leaves the content raw.
DecodedContent decode_stream_limited(const PdfStream& stream, std::uint64_t limit);

// How much one content or font stream may decode to before it is cut.
inline constexpr std::uint64_t kContentDecodeLimit = 67108864;

// Whether the stream dictionary's entry `key` is the name `name` (not
// followed through a reference).
bool stream_has_name(const PdfStream& stream, std::string_view key, std::string_view name);

}  // namespace quendral::pdf

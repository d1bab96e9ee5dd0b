#pragma once
// Bodies of mail parts turned into text: transfer encodings undone, then
// charsets decoded line by line, so that mail declaring a one-byte charset
// but written in UTF-8 still reads correctly.

#include <optional>
#include <string>
#include <string_view>

#include "core/text/stream_decoder.h"

namespace quendral {

// The most bytes of a base64 or quoted-printable body that are decoded.
inline constexpr std::size_t MAIL_ENCODED_INPUT_CAP = 8388608;

// The body with its transfer encoding ("base64", "quoted-printable")
// undone; other encodings give the body as stored. Base64 with a byte
// outside its alphabet (or a MIME delimiter "--") gives nothing.
std::string decode_transfer_encoding(std::string_view encoding, std::string_view body);

// The text of `bytes` in the charset `label` (windows-1252 without one or
// for a label no decoder knows). UTF-16, UCS and UTF-7 bodies are decoded
// whole; others line by line with `decode_mail_line`.
std::string decode_mail_charset(std::string_view bytes, const std::optional<std::string>& label);

// One line: valid UTF-8 as it stands; otherwise through `decoder`, unless
// `utf_label` is set or the only fault is a character cut at the end, when
// it is read as UTF-8 with U+FFFD.
std::string decode_mail_line(std::string_view line, const Encoding& decoder, bool utf_label);

}  // namespace quendral

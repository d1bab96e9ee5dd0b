#pragma once
// The encodings of web pages and mail by their labels, after the Encoding
// Standard's table: "latin1" and "us-ascii" mean windows-1252, "utf-16"
// means UTF-16LE, the ISO-2022 encodings of Korea and China mean
// "replacement" (one U+FFFD for the whole input).

#include <optional>
#include <string_view>

namespace quendral {

enum class EncodingKind {
  Utf8,
  Utf16Le,
  Utf16Be,
  Windows1252,
  UserDefined,  // x-user-defined: bytes above 0x7F to U+F780 on
  Replacement,
  Icu,          // decoded by ICU's converter `icu_name`
};

struct Encoding {
  std::string_view name;      // the standard's name, e.g. "windows-1251"
  EncodingKind kind;
  const char* icu_name;       // for EncodingKind::Icu
};

// The encoding a label names (ASCII case ignored, surrounding white space
// trimmed), or none.
std::optional<Encoding> encoding_for_label(std::string_view label);

// The encodings the decisions name.
Encoding utf8_encoding();
Encoding windows1252_encoding();
Encoding utf16le_encoding();
Encoding utf16be_encoding();

}  // namespace quendral

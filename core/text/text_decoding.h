#pragma once
// File bytes of unknown encoding turned into UTF-8 text. The strict decoder
// is for text that may be written back and remembers the encoding it came
// in; the lenient one is for text that is only shown or probed, where
// nothing means binary. All are pure functions, safe on any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quendral {

// The encoding a text file was read in and is written back in. The values
// are kept in records and handed to the save side.
enum class TextEncoding : std::uint8_t {
  Utf8 = 0,         // UTF-8 without a byte-order mark
  Utf8Bom = 1,      // EF BB BF, then UTF-8
  Utf16Le = 2,      // FF FE, then little-endian code units
  Utf16Be = 3,      // FE FF, then big-endian code units
  Windows1252 = 4,  // one byte a character
};

// Whether bytes of unknown encoding read as UTF-8: valid, cut short only at
// the end, or `looks_like_utf8` (core/base/utf8.h). The one rule by which the
// viewer, the editor and the compare tell UTF-8 from Windows-1252.
bool reads_as_utf8(std::string_view bytes);

// The text (without a byte-order mark) and its encoding, or nothing when
// the bytes could not be written back unchanged: broken UTF-16, a 0x00
// outside UTF-16, bytes after a UTF-8 mark that do not read as UTF-8.
// Bytes that `reads_as_utf8` are UTF-8 whose stray bytes, if any, are kept
// as they stand (so the text is not always valid UTF-8), to be written
// back unchanged. Searches the whole input.
std::optional<std::pair<std::string, TextEncoding>> decode_text_file(std::string_view bytes);

// The decoding for a reader that needs valid UTF-8 text, without a copy
// where none is needed: the text is a view into `bytes` when they are UTF-8
// already (after their mark, if any), else into `storage`, which then holds
// the decoded text. Bytes with any stray byte are read as Windows-1252
// (which writes every byte back unchanged); after a UTF-8 mark they are
// refused.
std::optional<std::pair<std::string_view, TextEncoding>> view_text_file(std::string_view bytes,
                                                                        std::string& storage);

// The text, or nothing for binary (a 0x00 in the first 8,192 bytes outside
// UTF-16). UTF-16 is decoded with U+FFFD for lone surrogates; broken UTF-8
// is read as UTF-8 with U+FFFD when `reads_as_utf8`, else as Windows-1252.
std::optional<std::string> decode_text_lenient(std::string_view bytes);

// One piece of a file whose encoding was judged already: valid UTF-8 as it
// stands, otherwise UTF-8 with U+FFFD (`lossy`) or Windows-1252.
std::string decode_utf8_or_cp1252(std::string_view bytes, bool lossy);

// Whether the bytes are UTF-8 whose only fault, if any, is a last sequence
// cut short by the end of the input.
bool utf8_but_cut_short(std::string_view bytes);

// Whether the file reads as text by its first 8,192 bytes (one read). An
// empty or unreadable file counts as text: the real read reports its fault.
bool looks_like_text(const std::filesystem::path& path);

}  // namespace quendral

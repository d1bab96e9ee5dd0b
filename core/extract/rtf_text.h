#pragma once
// Rich Text Format as plain text, in one pass over the token stream: text in
// the document's and the fonts' code pages, Unicode escapes, footnotes,
// comments, text boxes and list numbers kept; style sheets, font and colour
// tables, pictures, objects and document information dropped; fields give
// their visible result; a header or footer repeated in every section once.

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

inline constexpr std::size_t RTF_TEXT_CAP = 4194304;
inline constexpr std::size_t RTF_NESTING_LIMIT = 100000;

// The text, at most RTF_TEXT_CAP bytes of valid UTF-8; none when the bytes
// do not begin with "{\rtf". Never fails otherwise.
std::optional<std::string> rtf_to_text(std::string_view bytes);

}  // namespace quendral

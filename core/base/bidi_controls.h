#pragma once
// The invisible characters that reorder the text after them on a terminal
// or in a reader that lays out both directions: the embeddings and
// overrides U+202A..U+202E and the isolates U+2066..U+2069. A name holding
// U+202E shows "invoice\u202Efdp.exe" as "invoiceexe.pdf" there. The marks
// U+200E and U+200F only give a direction to the text around them and stay.

namespace quendral {

inline bool is_bidi_control(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

}  // namespace quendral

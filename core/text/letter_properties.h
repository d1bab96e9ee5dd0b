#pragma once
// Unicode properties of single characters that tell words from what stands
// between them. ASCII is answered without ICU; past it ICU's common library
// is asked, loaded on first use. Without ICU only ASCII letters and digits
// count.

namespace quendral {

// The Alphabetic property: letters, and marks and numbers that act as letters.
bool is_alphabetic(char32_t c);
// The general categories Nd, Nl and No (digits, letter numbers, other numbers).
bool is_numeric(char32_t c);

}  // namespace quendral

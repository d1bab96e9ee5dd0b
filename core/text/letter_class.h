#pragma once
// Unicode letter classes: the Alphabetic, Lowercase and Uppercase
// properties, and numbers (which, with letters, make up words). ASCII is
// answered without ICU; when ICU's common library cannot be loaded, only
// ASCII letters and digits count.

namespace quendral {

bool is_alphabetic(char32_t c);
bool is_lowercase(char32_t c);
bool is_uppercase(char32_t c);
// The general categories Nd, Nl and No (digits, letter numbers, other numbers).
bool is_numeric(char32_t c);

}  // namespace quendral

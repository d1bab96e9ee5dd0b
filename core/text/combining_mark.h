#pragma once
// Combining marks: the characters of the Unicode general categories Mn, Mc
// and Me, such as the acute that NFD splits off "é".

namespace quendral {

// False for every ASCII character without asking ICU. When ICU's common
// library cannot be loaded nothing counts as a mark, so accents stay.
bool is_combining_mark(char32_t c);

}  // namespace quendral

#pragma once
// Unicode letter classes: the Alphabetic, Lowercase and Uppercase
// properties. ASCII is answered without ICU; when ICU's common library
// cannot be loaded, only ASCII letters count.

namespace quendral {

bool is_alphabetic(char32_t c);
bool is_lowercase(char32_t c);
bool is_uppercase(char32_t c);

}  // namespace quendral

#pragma once
// UTF-8 texts to and from the UTF-16 that ICU's functions take, converted by
// ICU's common library itself so that broken sequences come out as ICU counts
// them. For the few files that call ICU; the library is loaded on first use.

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The UTF-16 form of a UTF-8 text, each broken sequence as one U+FFFD;
// nullopt when ICU's common library cannot be loaded or the text is too long
// for it.
std::optional<std::u16string> icu_utf16_from_utf8(std::string_view text);

// The UTF-8 form of a UTF-16 text (unpaired surrogates as U+FFFD); nullopt
// as above.
std::optional<std::string> icu_utf8_from_utf16(std::u16string_view text);

}  // namespace quendral

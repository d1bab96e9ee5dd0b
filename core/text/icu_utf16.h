#pragma once
// UTF-8 texts to and from the UTF-16 that ICU's functions take, converted by
// ICU's common library itself so that broken sequences come out as ICU counts
// them. For the few files that call ICU; the library is loaded on first use.

#include <unicode/utypes.h>

#include <cstddef>
#include <cstdint>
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

// The UTF-8 form of what an ICU function writes as UTF-16 into a buffer it is
// given: `write(buffer, capacity, status)` returns the length of the whole
// result; a buffer of `guess` units too small for it is grown once to that
// length. nullopt when the call fails.
template <class Write>
std::optional<std::string> icu_written_text(std::size_t guess, Write write) {
  std::u16string out(guess, u'\0');
  for (int round = 0; round < 2; ++round) {
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length = write(out.data(), static_cast<std::int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return icu_utf8_from_utf16(out);
  }
  return std::nullopt;
}

}  // namespace quendral

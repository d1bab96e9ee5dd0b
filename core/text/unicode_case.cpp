/*
 * Maps text with non-ASCII characters through ICU, and falls back to shifting the 26 ASCII letters
 * when the function is missing or the mapping gives nothing.
 */
#include "core/text/unicode_case.h"

#include <unicode/ustring.h>

#include <algorithm>

#include "core/base/utf8.h"
#include "core/text/icu_libraries.h"
#include "core/text/icu_utf16.h"

namespace quendral {
namespace {

using CaseMapping = decltype(&u_strToUpper);

// Both letters start a run of 26, so 'q' with 'a' and 'A' becomes 'Q'. Bytes of non-ASCII
// characters lie outside the range and stay.
std::string ascii_mapped(std::string_view text, char from, char to) {
  std::string out(text);
  for (char& c : out)
    if (c >= from && c <= static_cast<char>(from + 25)) c = static_cast<char>(c - from + to);
  return out;
}

// ICU's mapping of the whole text (case mapping looks at neighbours: a Greek
// capital sigma lower-cases to a final sigma at the end of a word).
std::optional<std::string> icu_mapped(std::string_view text, CaseMapping map) {
  if (map == nullptr) return std::nullopt;
  std::optional<std::u16string> source = icu_utf16_from_utf8(text);
  if (!source) return std::nullopt;
  return icu_written_text(source->size() + 16, [&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    // The empty locale name picks ICU's root rules instead of the user's language. The 16 spare
    // units leave room for mappings that lengthen the text.
    return map(buffer, capacity, source->data(), static_cast<int32_t>(source->size()), "", status);
  });
}

}  // namespace

std::string upper_case(std::string_view text) {
  if (!is_ascii(text)) {
    // Looked up once, at the first non-ASCII text; a failed lookup is remembered too.
    static const CaseMapping upper = icu_function<CaseMapping>(IcuLibrary::common, "u_strToUpper");
    if (auto mapped = icu_mapped(text, upper)) return std::move(*mapped);
  }
  return ascii_mapped(text, 'a', 'A');
}

std::string lower_case(std::string_view text) {
  if (!is_ascii(text)) {
    static const CaseMapping lower = icu_function<CaseMapping>(IcuLibrary::common, "u_strToLower");
    if (auto mapped = icu_mapped(text, lower)) return std::move(*mapped);
  }
  return ascii_mapped(text, 'A', 'a');
}

}  // namespace quendral

/*
 * Answers ASCII by range checks and passes other code points to ICU functions, which are looked up
 * once and then kept in statics.
 */
#include "core/text/letter_class.h"

#include <unicode/uchar.h>

#include "core/text/icu_libraries.h"

namespace quendral {
namespace {

bool has_property(char32_t c, UProperty property) {
  // A failed lookup is kept as well, so from then on no character that reaches this point has the
  // property.
  static const auto has = icu_function<decltype(&u_hasBinaryProperty)>(IcuLibrary::common, "u_hasBinaryProperty");
  return has != nullptr && has(static_cast<UChar32>(c), property) != 0;
}

}  // namespace

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  return has_property(c, UCHAR_ALPHABETIC);
}

bool is_lowercase(char32_t c) {
  if (c < 0x80) return c >= U'a' && c <= U'z';
  return has_property(c, UCHAR_LOWERCASE);
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z';
  return has_property(c, UCHAR_UPPERCASE);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= U'0' && c <= U'9';
  static const auto char_type = icu_function<decltype(&u_charType)>(IcuLibrary::common, "u_charType");
  // U_MASK turns the category into one bit to test against the number categories: "½" is No, so it
  // counts.
  return char_type != nullptr && (U_MASK(char_type(static_cast<UChar32>(c))) & U_GC_N_MASK) != 0;
}

}  // namespace quendral

/*
 * Decides by range checks for ASCII and by ICU's character data beyond it, holding each ICU
 * function in a static after the first lookup.
 */
#include "core/text/letter_properties.h"

#include <unicode/uchar.h>

#include "core/platform/icu_libraries.h"

namespace quendral {

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  static const auto has_property =
      icu_function<decltype(&u_hasBinaryProperty)>(IcuLibrary::common, "u_hasBinaryProperty");
  if (has_property == nullptr) return false;
  return has_property(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= U'0' && c <= U'9';
  static const auto char_type = icu_function<decltype(&u_charType)>(IcuLibrary::common, "u_charType");
  if (char_type == nullptr) return false;
  // The category becomes a single bit: "Ⅷ" is Nl, whose bit is in the mask, so it is numeric.
  return (U_MASK(char_type(static_cast<UChar32>(c))) & U_GC_N_MASK) != 0;
}

}  // namespace quendral

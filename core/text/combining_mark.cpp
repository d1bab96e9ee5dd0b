/*
 * Classifies a character as a combining mark from its ICU general category.
 */
#include "core/text/combining_mark.h"

#include <unicode/uchar.h>

#include "core/text/icu_libraries.h"

namespace quendral {

bool is_combining_mark(char32_t c) {
  if (c < 0x80) return false;
  // Looked up once per process; a failed lookup is kept too.
  static const auto char_type = icu_function<decltype(&u_charType)>(IcuLibrary::common, "u_charType");
  if (char_type == nullptr) return false;
  return (U_MASK(char_type(static_cast<UChar32>(c))) & U_GC_M_MASK) != 0;
}

}  // namespace quendral

/*
 * Copies the decimal digits one by one, adding a separator wherever a multiple of three remains.
 */
#include "core/i18n/grouped_count.h"

namespace quendral {

std::string grouped_count(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // The i > 0 test keeps "123" from starting with a separator.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u202F";
    out += digits[i];
  }
  return out;
}

}  // namespace quendral

#include "core/index/fold_name.h"

#include <algorithm>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/text/unicode_case.h"

namespace quendral {

std::string fold_name(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  std::string valid = to_valid_utf8(text);
  std::string lower = lower_case(valid);
  if (lower.size() == valid.size()) return lower;
  // Seldom: a letter such as "İ" lowers to more bytes. The others are
  // lowered all the same, so that "Ärger_İ" still folds to "ärger_İ".
  std::string out;
  out.reserve(valid.size());
  for (std::size_t at = 0; at < valid.size();) {
    const std::size_t length = std::max<std::size_t>(1, decode_utf8_at(valid, at).length);
    const std::string_view character = std::string_view(valid).substr(at, length);
    if (length == 1) {
      out += ascii_lower(character);
    } else {
      const std::string one = lower_case(character);
      out += one.size() == length ? std::string_view(one) : character;
    }
    at += length;
  }
  return out;
}

}  // namespace quendral

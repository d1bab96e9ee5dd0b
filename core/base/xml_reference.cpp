/*
 * Matches the text between "&" and ";" against five fixed names, then parses it as a number; the
 * appending form adds the result to a string as UTF-8.
 */
#include "core/base/xml_reference.h"

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"

namespace quendral {

std::optional<char32_t> xml_reference_char(std::string_view name) {
  if (name == "lt") return U'<';
  if (name == "gt") return U'>';
  if (name == "amp") return U'&';
  if (name == "apos") return U'\'';
  if (name == "quot") return U'"';
  // The size check guarantees that digits[0] below exists.
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  std::string_view digits = name.substr(1);
  unsigned base = 10;
  if (digits[0] == 'x') {
    base = 16;
    digits.remove_prefix(1);
  }
  // Refuses a bare "#x" and keeps value from wrapping: eight hex digits reach at most 0xFFFFFFFF,
  // which fits 32 bits.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  char32_t value = 0;
  for (char c : digits) {
    const int d = hex_digit_value(c);
    // A hex letter without the "x" fails here, as in "#1a".
    if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
    value = value * base + static_cast<unsigned>(d);
  }
  // NUL and the surrogates are no characters; nor is anything past U+10FFFF.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return value;
}

bool append_xml_reference(std::string& out, std::string_view name) {
  const std::optional<char32_t> c = xml_reference_char(name);
  // On failure out stays unchanged.
  if (!c) return false;
  append_utf8(out, *c);
  return true;
}

}  // namespace quendral

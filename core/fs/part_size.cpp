/*
 * Reduces the typed text step by step to a plain number: upper case, then the trailing "B" and
 * "I", then the unit letter, then the comma. What remains must pass a strict check before it is
 * converted and multiplied by the unit.
 */
#include "core/fs/part_size.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/text/white_space.h"

namespace quendral {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number with an optional sign, fraction and exponent: "1", "-2",
// "1.5", ".5", "5.", "2E3". No "inf", "nan" or hexadecimal.
bool is_decimal_number(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  // Digits on both sides of the point count together, so ".5" and "5." pass while "." fails.
  if (digits == 0) return false;
  // The capital alone suffices, as the caller has already raised the letters.
  if (i < s.size() && s[i] == 'E') {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  // Refuses leftovers: "250 M" loses its "M" and fails on the space.
  return i == s.size();
}

}  // namespace

Result<std::uint64_t> parse_part_size(std::string_view text) {
  const Error refused = Error::message("split.size_bad");
  std::string s(trim_white_space(text));
  // "4096KiB" becomes "4096KIB", then "4096K" once "B" and "I" are gone, and gives 4096 * 1024 =
  // 4194304.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  while (!s.empty() && s.back() == 'B') s.pop_back();
  while (!s.empty() && s.back() == 'I') s.pop_back();

  double factor = 1;
  if (!s.empty()) {
    switch (s.back()) {
      case 'K': factor = 1024.0; break;
      case 'M': factor = 1048576.0; break;
      case 'G': factor = 1073741824.0; break;
      case 'T': factor = 1099511627776.0; break;
      default: break;
    }
    if (factor != 1) s.pop_back();
  }
  for (char& c : s)
    if (c == ',') c = '.';
  if (!is_decimal_number(s)) return refused;

  // The check above guarantees that `s` is not empty, so front() is valid. from_chars takes no
  // leading plus, so it is skipped.
  const char* begin = s.data() + (s.front() == '+' ? 1 : 0);
  double number = 0;
  const auto [end, error] = std::from_chars(begin, s.data() + s.size(), number);
  if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(number)) return refused;

  // "1,5K" gives 1536; "0.5" is cut to 0 and refused.
  const double bytes = std::trunc(number * factor);
  if (!(bytes >= 1)) return refused;
  // The bound is 2^64; converting a double that large to the integer type would be undefined.
  if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

}  // namespace quendral

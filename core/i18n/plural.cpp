/*
 * Picks the plural form for a count by the rules of the base language, mostly from its last one or
 * two digits, and swaps ASCII digits for Persian ones. The category names double as the form names
 * that tr_plural looks up in a catalog entry.
 */
#include "core/i18n/plural.h"

#include "core/i18n/language.h"

namespace quendral {

std::string_view plural_category(std::string_view code, std::uint64_t n) {
  std::string_view base = code.substr(0, code.find('-'));
  const std::uint64_t m10 = n % 10;
  const std::uint64_t m100 = n % 100;
  // Covers 11 to 19 in every hundred, so 111 counts as well; Latvian and Lithuanian use it.
  const bool teen = m100 >= 11 && m100 <= 19;
  if (base.size() == 2) {
    if (base == "lv") {
      // 10, 11 and 20 give "zero", 21 "one" and 22 "other".
      if (m10 == 0 || teen) return "zero";
      if (m10 == 1) return "one";
      return "other";
    }
    if (base == "lt") {
      if (m10 == 1 && !teen) return "one";
      if (m10 >= 2 && !teen) return "few";
      return "other";
    }
    if (base == "fr") {
      if (n < 2) return "one";
      if (n % 1'000'000 == 0) return "many";
      return "other";
    }
    if (base == "pl") {
      if (n == 1) return "one";
      // 22 is "few", but 12 and 112 are "many".
      if (m10 >= 2 && m10 <= 4 && !(m100 >= 12 && m100 <= 14)) return "few";
      return "many";
    }
    if (base == "uk") {
      if (m10 == 1 && m100 != 11) return "one";
      if (m10 >= 2 && m10 <= 4 && !(m100 >= 12 && m100 <= 14)) return "few";
      return "many";
    }
    if (base == "cs") {
      if (n == 1) return "one";
      if (n >= 2 && n <= 4) return "few";
      return "other";
    }
    if (base == "ja" || base == "ko") return "other";
    if (base == "fa" || base == "hy") return n < 2 ? "one" : "other";
    if (base == "he") {
      if (n == 1) return "one";
      if (n == 2) return "two";
      return "other";
    }
    if (base == "es" || base == "it" || base == "ca") {
      // Must precede the million test, since 0 % 1'000'000 is 0 too and would give "many".
      if (n == 0) return "other";
      if (n % 1'000'000 == 0) return "many";
      if (n == 1) return "one";
      return "other";
    }
  }
  return n == 1 ? "one" : "other";
}

std::string localize_digits_for(std::string_view code, std::string_view text) {
  if (code != "fa") return std::string(text);
  std::string out;
  // Each replaced digit takes two bytes, so twice the input length is always enough.
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // U+06F0..U+06F9 in UTF-8: 0xDB 0xB0..0xB9
      out += static_cast<char>(0xDB);
      out += static_cast<char>(0xB0 + (c - '0'));
    } else {
      // Bytes of multi-byte UTF-8 characters lie outside '0' to '9' and pass unchanged.
      out += c;
    }
  }
  return out;
}

std::string localize_digits(std::string_view text) { return localize_digits_for(current_language(), text); }

}  // namespace quendral

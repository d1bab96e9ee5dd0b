/*
 * Turns the spelling of one TOML number into an integer or a float. The sign is taken off first,
 * then the special words, the prefixed integers and the decimal forms are tried in turn. Digits
 * are checked and stripped of underscores before any arithmetic, so the later steps see plain
 * digits only. Malformed text is reported through the error string, while a well-formed number
 * that is too large comes back without an error, only flagged in its integer or float part.
 */
#include "core/toml/scalar_reader.h"
#include "core/base/hex_digit.h"
#include "core/base/utf8.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quendral::toml {

namespace {

// A negative result for a character that is no hex digit passes through, being below any base; '9'
// in base 8 becomes -1.
int digit_value(char c, int base) {
  const int d = hex_digit_value(c);
  return d < base ? d : -1;
}

// Digits of `base` with single underscores between them; the digits without
// underscores go to `out`. False when the run is empty or an underscore is
// not between two digits.
bool digit_run(std::string_view s, int base, std::string& out) {
  if (s.empty()) return false;
  bool prev_digit = false;
  for (char c : s) {
    if (c == '_') {
      // Catches a leading underscore and the second of two in a row; a trailing one is caught by
      // the final return.
      if (!prev_digit) return false;
      prev_digit = false;
      continue;
    }
    if (digit_value(c, base) < 0) return false;
    out += c;
    prev_digit = true;
  }
  return prev_digit;
}

void accumulate(Integer& n, std::string_view digits, int base) {
  using u128 = unsigned __int128;
  constexpr u128 kMax = ~u128(0);
  for (char c : digits) {
    u128 d = u128(digit_value(c, base));
    // Tested before multiplying, since the product itself would wrap. Once `wide` is set the
    // magnitude is 0 and says nothing about the number.
    if (n.magnitude > (kMax - d) / u128(base)) {
      n.wide = true;
      n.magnitude = 0;
      return;
    }
    n.magnitude = n.magnitude * u128(base) + d;
  }
}

}  // namespace

NumberToken read_number(std::string_view t) {
  NumberToken out;
  auto bad = [&](const char* why) {
    out.error = why;
    return out;
  };
  bool negative = false;
  bool signed_ = false;
  std::string_view body = t;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    signed_ = true;
    body.remove_prefix(1);
  }
  if (body == "inf" || body == "nan") {
    out.is_float = true;
    double v = body == "inf" ? std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::quiet_NaN();
    out.floating.value = negative ? -v : v;
    return out;
  }
  if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
    if (signed_) return bad("a hexadecimal, octal or binary integer takes no sign");
    int base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
    std::string digits;
    if (!digit_run(body.substr(2), base, digits)) return bad("invalid integer");
    out.integer.base = base;
    accumulate(out.integer, digits, base);
    return out;
  }

  // Decimal: integer part, then an optional fraction and exponent.
  std::size_t end_int = 0;
  while (end_int < body.size() && body[end_int] != '.' && body[end_int] != 'e' && body[end_int] != 'E')
    ++end_int;
  std::string int_digits;
  if (!digit_run(body.substr(0, end_int), 10, int_digits)) return bad("invalid number");
  // Underscores are already gone here, so `0_1` is refused like `01`, while a lone `0` passes.
  // Exponents skip this check.
  if (int_digits.size() > 1 && int_digits[0] == '0') return bad("leading zeros are not allowed");
  std::string_view rest = body.substr(end_int);
  std::string frac_digits, exp_digits;
  bool has_frac = false, has_exp = false, exp_negative = false;
  if (!rest.empty() && rest[0] == '.') {
    has_frac = true;
    std::size_t e = 1;
    while (e < rest.size() && rest[e] != 'e' && rest[e] != 'E') ++e;
    // An empty run fails, so `1.` and `1.e5` are both refused.
    if (!digit_run(rest.substr(1, e - 1), 10, frac_digits)) return bad("invalid fraction");
    rest.remove_prefix(e);
  }
  if (!rest.empty()) {
    has_exp = true;  // rest[0] is 'e' or 'E'
    rest.remove_prefix(1);
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
      exp_negative = rest[0] == '-';
      rest.remove_prefix(1);
    }
    if (!digit_run(rest, 10, exp_digits)) return bad("invalid exponent");
  }
  if (!has_frac && !has_exp) {
    out.integer.negative = negative;
    accumulate(out.integer, int_digits, 10);
    return out;
  }

  out.is_float = true;
  // Rebuilt because std::from_chars accepts neither underscores nor a leading plus; the minus sign
  // is applied at the end.
  std::string plain = int_digits;
  if (has_frac) plain += "." + frac_digits;
  if (has_exp) plain += std::string(exp_negative ? "e-" : "e") + exp_digits;
  double v = 0;
  auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  // std::from_chars leaves `v` untouched in this case, so the result has to be chosen here.
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: tell which by the decimal
    // exponent of the first significant digit.
    long long lead = 0;
    std::size_t first = int_digits.find_first_not_of('0');
    if (first != std::string::npos) {
      lead = static_cast<long long>(int_digits.size() - first);
    } else {
      std::size_t f = frac_digits.find_first_not_of('0');
      // `0.001` has two zeros before its first significant digit, giving -2; `1e400` has lead 1,
      // and 1 + 400 > 0 means infinity.
      lead = f == std::string::npos ? 0 : -static_cast<long long>(f);
    }
    long long exp = 0;
    for (char c : exp_digits) {
      exp = exp * 10 + (c - '0');
      // Stops early so that a long exponent cannot overflow `exp`.
      if (exp > 1000000) break;
    }
    if (exp_negative) exp = -exp;
    bool zero = int_digits.find_first_not_of('0') == std::string::npos &&
                frac_digits.find_first_not_of('0') == std::string::npos;
    if (!zero && lead + exp > 0) {
      v = std::numeric_limits<double>::infinity();
      out.floating.overflowed = true;
    } else {
      // Too small a number is no error: `-1e-400` ends as negative zero.
      v = 0;
    }
  } else if (ec != std::errc()) {
    return bad("invalid float");
  }
  out.floating.value = negative ? -v : v;
  return out;
}

}  // namespace quendral::toml

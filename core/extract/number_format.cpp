#include "core/extract/number_format.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

namespace quendral {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// v rounded to whole seconds, halves away from zero; saturating, and 0 for
// not-a-number.
std::int64_t round_seconds(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

void append_two_digits(std::string& out, std::int64_t v) {
  out += static_cast<char>('0' + (v / 10) % 10);
  out += static_cast<char>('0' + v % 10);
}

std::string time_of_day(std::int64_t s) {
  std::string out;
  append_two_digits(out, s / 3600);
  out += ':';
  append_two_digits(out, (s / 60) % 60);
  out += ':';
  append_two_digits(out, s % 60);
  return out;
}

std::string date_text(double x, bool date1904) {
  using namespace std::chrono;
  const std::int64_t s = round_seconds(x * kSecondsPerDay);
  const std::int64_t tod = s % kSecondsPerDay;
  if (s < kSecondsPerDay) return time_of_day(tod);
  // The 1900 system counts a 29 February 1900 the calendar lacks: serials
  // below 60 are one day later than their count from 1899-12-30.
  const std::int64_t adjust = date1904 ? 1462 : (s < 60 * kSecondsPerDay ? 1 : 0);
  const year_month_day ymd{sys_days{year{1899} / December / 30} + days{s / kSecondsPerDay + adjust}};
  const int y = static_cast<int>(ymd.year());  // 1899 to 9999 here
  std::string out;
  append_two_digits(out, y / 100);
  append_two_digits(out, y % 100);
  out += '-';
  append_two_digits(out, static_cast<unsigned>(ymd.month()));
  out += '-';
  append_two_digits(out, static_cast<unsigned>(ymd.day()));
  if (tod != 0) out += ' ' + time_of_day(tod);
  return out;
}

std::string duration_text(double x) {
  const std::int64_t s = round_seconds(std::fabs(x) * kSecondsPerDay);
  std::string out = x < 0 ? "-" : "";
  out += std::to_string(s / 3600);
  out += ':';
  append_two_digits(out, (s / 60) % 60);
  out += ':';
  append_two_digits(out, s % 60);
  return out;
}

bool is_builtin_date(std::uint32_t id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Whether a bracketed part of a code ("[h]", "[mm]", "[ss]") asks for
// elapsed time.
bool is_elapsed(std::string_view inside) {
  if (inside.empty()) return false;
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  const char first = lower(inside[0]);
  if (first != 'h' && first != 'm' && first != 's') return false;
  for (char c : inside)
    if (lower(c) != first) return false;
  return true;
}

// The digits of a scientific form ("d.ddde-n") without its point, and its
// exponent.
void read_scientific(const char* p, const char* end, char* digits, std::size_t& count, int& exponent) {
  count = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[count++] = *p;
  exponent = 0;
  if (p + 1 < end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
}

// 10 to the power `k`, near enough for comparisons with a margin; 0 below
// the smallest double.
double power_of_ten(int k) {
  static const std::array<double, 700> powers = [] {
    std::array<double, 700> p{};
    for (int i = 0; i < 700; ++i) p[i] = std::pow(10.0, i - 350);
    return p;
  }();
  if (k < -350) return 0;
  if (k >= 350) return std::numeric_limits<double>::infinity();
  return powers[static_cast<std::size_t>(k + 350)];
}

// The 15 significant digits of `magnitude` (positive) taken from its
// shortest form, which is cheaper to make than a rounded one: exact when
// the shortest form has at most 15 digits, else rounded from its digits.
// That rounding goes the way the exact value would go unless the value may
// lie on the other side of the midpoint than its shortest form; then false,
// and the caller rounds the exact value.
bool fifteen_digits_from_shortest(double magnitude, char* digits, std::size_t& count, int& exponent) {
  char buf[64];
  const char* const end = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific).ptr;
  read_scientific(buf, end, digits, count, exponent);
  if (count <= 15) return true;
  // The digits past the 15th, against the midpoint 5, 50, ...
  std::int64_t tail = 0;
  std::int64_t half = 5;
  for (std::size_t i = 15; i < count; ++i) {
    tail = tail * 10 + (digits[i] - '0');
    if (i > 15) half *= 10;
  }
  const double unit = power_of_ten(exponent - static_cast<int>(count) + 1);  // of the last digit
  const double gap = static_cast<double>(tail > half ? tail - half : half - tail) * unit;
  const double ulp = std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
  if (!(gap > ulp)) return false;  // the shortest form and the value are at most half an ulp apart
  count = 15;
  if (tail < half) return true;
  // Round up, carrying.
  std::size_t i = 15;
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    digits[0] = '1';
    ++exponent;
  } else {
    ++digits[i - 1];
  }
  return true;
}

// Significant digits (`exponent` the power of ten of the first) written as
// a General cell writes them: trailing zeros dropped, exponent form below
// 1e-9 and from 1e15 on.
void append_rounded_digits(std::string& out, bool negative, std::string_view digits, int exponent) {
  while (digits.size() > 1 && digits.back() == '0') digits.remove_suffix(1);
  if (negative) out += '-';
  if (exponent < -9 || exponent >= 15) {
    out += digits[0];
    if (digits.size() > 1) out.append(".").append(digits.substr(1));
    out += 'e';
    out += std::to_string(exponent);
    return;
  }
  const std::size_t point = static_cast<std::size_t>(exponent + 1);  // digits before the point
  if (exponent < 0) {
    out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
  } else if (point >= digits.size()) {
    out.append(digits).append(point - digits.size(), '0');
  } else {
    out.append(digits.substr(0, point)).append(".").append(digits.substr(point));
  }
}

}  // namespace

FormatKind classify_number_format(std::uint32_t id, std::optional<std::string_view> code) {
  if (!code) {
    if (id == 9 || id == 10) return FormatKind::percent;
    return is_builtin_date(id) ? FormatKind::date : FormatKind::number;
  }
  const std::string_view c = *code;
  int date_letters = 0;
  int digits = 0;
  bool neutral = true;
  bool percent = false;
  for (std::size_t i = 0; i < c.size(); ++i) {
    switch (c[i]) {
      case '"': {
        const std::size_t close = c.find('"', i + 1);
        i = close == std::string_view::npos ? c.size() : close;
        break;
      }
      case '*':
      case '\\':
      case '_':
        ++i;
        break;
      case '[': {
        const std::size_t close = c.find(']', i + 1);
        const std::size_t end = close == std::string_view::npos ? c.size() : close;
        if (is_elapsed(c.substr(i + 1, end - i - 1))) return FormatKind::duration;
        i = end;
        break;
      }
      case '#':
      case '?':
        ++digits;
        neutral = false;
        break;
      case '0':
        ++digits;
        break;
      case '%':
        percent = true;
        neutral = false;
        break;
      case '.':
      case ':':
        break;
      case 'D':
      case 'H':
      case 'W':
      case 'Y':
      case 'd':
      case 'h':
      case 'w':
      case 'y':
        ++date_letters;
        neutral = false;
        break;
      case 'M':
      case 'S':
      case 'm':
      case 's':
        ++date_letters;
        break;
      default:
        neutral = false;
    }
  }
  // Only minutes and seconds ("mm:ss") is a time too.
  if (date_letters > digits || (neutral && date_letters > 0)) return FormatKind::date;
  return percent ? FormatKind::percent : FormatKind::number;
}

std::vector<FormatKind> build_xf_kinds(const CustomFormats& custom, const std::vector<std::uint32_t>& format_ids) {
  std::vector<FormatKind> kinds;
  kinds.reserve(format_ids.size());
  for (std::uint32_t id : format_ids) {
    const auto it = custom.kinds.find(id);
    kinds.push_back(it != custom.kinds.end() ? it->second : classify_number_format(id, std::nullopt));
  }
  return kinds;
}

void format_cell_number_into(std::string& out, const CellFormats& formats, std::uint64_t xf_index, double x) {
  out.clear();
  const FormatKind kind = xf_index < formats.xf_kinds.size() ? formats.xf_kinds[xf_index] : FormatKind::number;
  switch (kind) {
    case FormatKind::percent:
      append_number_text(out, x * 100);
      out += '%';
      return;
    case FormatKind::date:
      if (x >= 0 && x < 2958466) {
        out = date_text(x, formats.date1904);
        return;
      }
      break;
    case FormatKind::duration:
      if (std::fabs(x) < 1e9) {
        out = duration_text(x);
        return;
      }
      break;
    case FormatKind::number:
      break;
  }
  append_number_text(out, x);
}

std::string format_cell_number(const CellFormats& formats, std::uint64_t xf_index, double x) {
  std::string out;
  format_cell_number_into(out, formats, xf_index, x);
  return out;
}

std::string number_text(double x) {
  std::string out;
  append_number_text(out, x);
  return out;
}

void append_number_text(std::string& out, double x) {
  if (!std::isfinite(x)) return;
  if (x == 0) {
    out += '0';  // no "-0"
    return;
  }
  // Whole numbers of up to 15 digits are written as they are.
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
    char whole[24];
    const std::to_chars_result w = std::to_chars(whole, whole + sizeof whole, static_cast<std::int64_t>(x));
    out.append(whole, w.ptr);
    return;
  }
  // x rounded to 15 significant digits. Two decimals of up to 15 digits
  // never read back as the same double, so these digits without their
  // trailing zeros are also the shortest form of the rounded value.
  char digit_buf[24];
  std::size_t count = 0;
  int exponent = 0;
  const double magnitude = std::fabs(x);
  if (!fifteen_digits_from_shortest(magnitude, digit_buf, count, exponent)) {
    char buf[64];
    const char* const end = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14).ptr;
    read_scientific(buf, end, digit_buf, count, exponent);
  }
  append_rounded_digits(out, x < 0, std::string_view(digit_buf, count), exponent);
}

namespace {

// The text append_number_text gives the double nearest to `text` times
// 10^`shift`, from the digits alone. `error_bits` bounds how far that double
// may lie from the text's exact value times 10^`shift`: the value times
// 2^-error_bits.
bool append_decimal_digits_text(std::string& out, std::string_view text, int shift, int error_bits) {
  constexpr std::size_t kMostDigits = 17;
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  const char* point = nullptr;
  for (const char* q = p; q < end; ++q) {
    if (static_cast<unsigned char>(*q - '0') <= 9) continue;
    if (*q != '.' || point != nullptr) return false;
    point = q;
  }
  if (end - p == (point != nullptr ? 1 : 0)) return false;  // no digit
  // The significant digits run from `first` to `last`, the point perhaps
  // among them.
  const char* first = p;
  while (first < end && (*first == '0' || *first == '.')) ++first;
  if (first == end) {
    out += '0';  // no "-0"
    return true;
  }
  const char* last = end - 1;
  while (*last == '0' || *last == '.') --last;
  const bool point_inside = point != nullptr && first < point && point < last;
  const std::size_t count = static_cast<std::size_t>(last - first + 1) - (point_inside ? 1 : 0);
  if (count > kMostDigits) return false;
  // The power of ten of the first significant digit, within the normal
  // doubles, whose gap is at most 2^-52 of the value.
  const std::size_t whole = static_cast<std::size_t>((point != nullptr ? point : end) - p);
  const std::size_t leading = static_cast<std::size_t>(first - p) - (point != nullptr && point < first ? 1 : 0);
  char digits[kMostDigits];
  for (std::size_t k = 0; first <= last; ++first)
    if (*first != '.') digits[k++] = *first;
  const std::int64_t exponent_of_first = static_cast<std::int64_t>(whole) - 1 - static_cast<std::int64_t>(leading);
  if (exponent_of_first < -300 || exponent_of_first > 300) return false;
  const int exponent = static_cast<int>(exponent_of_first) + shift;
  std::size_t kept = count;
  if (count > 15) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < count; ++k) value = value * 10 + static_cast<unsigned>(digits[k] - '0');
    // The text rounds as the double does unless a midpoint lies as near to
    // it as the double may: the value times 2^-error_bits, in units of the
    // last digit, with a unit to spare for the double's own rounding.
    std::uint64_t tail = 0;
    std::uint64_t half = 5;
    for (std::size_t k = 15; k < count; ++k) {
      tail = tail * 10 + static_cast<unsigned>(digits[k] - '0');
      if (k > 15) half *= 10;
    }
    const std::uint64_t off = tail > half ? tail - half : half - tail;  // at most 50
    if ((off << error_bits) <= value + (value >> error_bits) + 1) return false;
    kept = 15;
    if (tail > half) {
      std::size_t k = 15;
      while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
      if (k == 0) {
        digits[0] = '1';
        append_rounded_digits(out, negative, std::string_view(digits, 1), exponent + 1);
        return true;
      }
      ++digits[k - 1];
    }
  }
  append_rounded_digits(out, negative, std::string_view(digits, kept), exponent);
  return true;
}

}  // namespace

bool append_decimal_number_text(std::string& out, std::string_view decimal) {
  // The double lies within half its gap of the text: 2^-53 of the value.
  return append_decimal_digits_text(out, decimal, 0, 53);
}

bool append_decimal_percent_text(std::string& out, std::string_view decimal) {
  // The double, within half its gap, times 100, rounded within half the
  // product's gap: together within 2^-52 of the product.
  if (!append_decimal_digits_text(out, decimal, 2, 52)) return false;
  out += '%';
  return true;
}

}  // namespace quendral

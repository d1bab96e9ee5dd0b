#include "core/i18n/size_text.h"

#include <cstdio>

#include "core/i18n/plural.h"
#include "core/i18n/tr.h"

namespace quendral {

std::string format_size(std::uint64_t bytes) {
  if (bytes < 100'000'000) return localize_digits(std::to_string(bytes));
  static constexpr char kUnits[] = {'K', 'M', 'G', 'T', 'P', 'E'};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // The unit is settled before rounding, so 9,999.6 M is written 10000M.
  while (value >= 10000.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  // To the nearest whole number, an exact half to the even neighbour. By hand
  // rather than with the maths library, which the program does not load.
  auto whole = static_cast<std::uint64_t>(value);
  const double rest = value - static_cast<double>(whole);
  if (rest > 0.5 || (rest == 0.5 && whole % 2 == 1)) ++whole;
  return localize_digits(std::to_string(whole) + kUnits[unit]);
}

namespace {

// The catalog text of the unit `step` steps of 1,024 above bytes.
std::string unit_text(int step) {
  switch (step) {
    case 0: return tr("unit.B");
    case 1: return tr("unit.KB");
    case 2: return tr("unit.MB");
    case 3: return tr("unit.GB");
    case 4: return tr("unit.TB");
    case 5: return tr("unit.PB");
    default: return tr("unit.EB");
  }
}

}  // namespace

std::string format_size_with_units(std::uint64_t bytes) {
  if (bytes < 10'240) return localize_digits(std::to_string(bytes) + " " + unit_text(0));
  constexpr double kStep = 1.0 / 1024.0;
  constexpr int kLastStep = 6;  // EB; the largest 64-bit count is 16 EB
  double value = static_cast<double>(bytes) * kStep;
  int step = 1;
  while (step < kLastStep && value >= 1024.0) {
    value *= kStep;
    ++step;
  }
  // printf rounds the exact binary value, an exact half to the even digit;
  // the unit is not chosen again, so 1,023.5 KB is written "1024 KB".
  char number[32];
  std::snprintf(number, sizeof number, value < 100.0 ? "%.1f" : "%.0f", value);
  return localize_digits(number + (" " + unit_text(step)));
}

}  // namespace quendral

#pragma once
// The RK number of binary workbooks (BIFF8 and .xlsb): a 30-bit integer or
// the high 30 bits of a double, divided by 100 when bit 0 is set.

#include <cstdint>
#include <cstring>

namespace quendral {

inline double rk_number(std::uint32_t rk) {
  double value = 0;
  if ((rk & 2) != 0) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 1) != 0 ? value / 100 : value;
}

}  // namespace quendral

#pragma once
// Finding a drawn dialog's frame in a buffer, for the dialog tests.

#include <cstdint>
#include <optional>
#include <string>

#include "app/term/buffer.h"
#include "app/term/rect.h"

namespace quendral::testing_support {

// The rectangle of the first double-line frame drawn into the buffer.
inline std::optional<term::Rect> frame_rect(const term::Buffer& buf) {
  const term::Rect a = buf.area();
  for (std::uint16_t y = a.y; y < a.bottom(); ++y)
    for (std::uint16_t x = a.x; x < a.right(); ++x) {
      if (buf.at(x, y).symbol != "╔") continue;
      std::uint16_t right = x;
      while (right < a.right() && buf.at(right, y).symbol != "╗") ++right;
      std::uint16_t bottom = y;
      while (bottom < a.bottom() && buf.at(x, bottom).symbol != "╚") ++bottom;
      return term::Rect{x, y, static_cast<std::uint16_t>(right - x + 1), static_cast<std::uint16_t>(bottom - y + 1)};
    }
  return std::nullopt;
}

// The symbols of row `y` from column `x`, `width` cells.
inline std::string row_part(const term::Buffer& buf, std::uint16_t x, std::uint16_t y, std::uint16_t width) {
  std::string out;
  for (std::uint16_t i = 0; i < width; ++i) out += buf.at(static_cast<std::uint16_t>(x + i), y).symbol;
  return out;
}

}  // namespace quendral::testing_support

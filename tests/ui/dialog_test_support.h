#pragma once
// Finding a drawn dialog's frame in a buffer, for the dialog tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The cells of the double-line frame around `r` that do not show it, as
// "x,y: symbol": its corners, its sides and its bottom row (the top row
// between the corners holds the title and is not looked at).
inline std::vector<std::string> frame_breaks(const term::Buffer& buf, term::Rect r) {
  std::vector<std::string> breaks;
  if (r.width < 2 || r.height < 2) return breaks;
  auto expect = [&](std::uint16_t x, std::uint16_t y, std::string_view want) {
    const std::string got = buf.at(x, y).symbol.str();
    if (got != want) breaks.push_back(std::to_string(x) + "," + std::to_string(y) + ": " + got);
  };
  const auto last_x = static_cast<std::uint16_t>(r.right() - 1), last_y = static_cast<std::uint16_t>(r.bottom() - 1);
  expect(r.x, r.y, "╔");
  expect(last_x, r.y, "╗");
  for (std::uint16_t y = static_cast<std::uint16_t>(r.y + 1); y < last_y; ++y) {
    expect(r.x, y, "║");
    expect(last_x, y, "║");
  }
  expect(r.x, last_y, "╚");
  for (std::uint16_t x = static_cast<std::uint16_t>(r.x + 1); x < last_x; ++x) expect(x, last_y, "═");
  expect(last_x, last_y, "╝");
  return breaks;
}

// The buffer's rows, one a line.
inline std::string all_rows(const term::Buffer& buf) {
  std::string out;
  for (std::uint16_t y = buf.area().y; y < buf.area().bottom(); ++y) out += buf.row_text(y) + "\n";
  return out;
}

}  // namespace quendral::testing_support

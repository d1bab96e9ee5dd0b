/*
 * Renders an SVG drawing into a picture as large as the block of cells it covers. Text, size and
 * renderer are checked before the request is filled in and the pixels are allocated.
 */
#include "core/pictures/svg_pixels.h"

#include <algorithm>
#include <cmath>

#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/pictures/loaded_pictures_module.h"

namespace quendral {

Result<RgbaPicture> render_svg_to_pixels(const SvgDrawing& drawing, std::uint16_t cell_width,
                                         std::uint16_t cell_height) {
  // These are gzip's first bytes. They would fail the UTF-8 test too, but here they get a message
  // of their own.
  if (drawing.svg.substr(0, 2) == "\x1f\x8b") return unreadable_message("compressed SVG");
  if (!is_valid_utf8(drawing.svg)) return unreadable_message("SVG text");
  const std::uint64_t width = std::uint64_t{drawing.columns} * cell_width;
  const std::uint64_t height = std::uint64_t{drawing.rows} * cell_height;
  TRY(check_picture_size(width, height));
  const SvgRenderer render = svg_renderer();
  if (render == nullptr) return unreadable_message("no SVG rasteriser");

  quendral_svg_drawing d{};
  // The text is borrowed, so `drawing` must live until render returns.
  d.svg = drawing.svg.data();
  d.svg_size = drawing.svg.size();
  d.width = static_cast<std::uint32_t>(width);
  d.height = static_cast<std::uint32_t>(height);
  std::copy(drawing.background.begin(), drawing.background.end(), d.background);
  std::copy(drawing.line_colour.begin(), drawing.line_colour.end(), d.line_colour);
  d.lines = drawing.lines & 15u;
  // The half-lines cross in the middle cell: the left one of two middle
  // columns, the lower one of two middle rows, on whole pixels.
  const double thickness = std::max(cell_width / 8, 1);
  const double half = thickness / 2;
  d.line_half = half;
  // Rounding the line's edge, not its centre, puts it on whole pixels: 4 columns of width 10 have
  // their centre at 15, the edge 14.5 rounds to 15 and the centre becomes 15.5.
  d.line_centre_x = std::round(cell_width * (0.5 + (drawing.columns - 1) / 2) - half) + half;
  d.line_centre_y = std::round(cell_height * (0.5 + drawing.rows / 2) - half) + half;
  d.side = 0.95 * static_cast<double>(std::min(width, height));
  d.rotated = drawing.rotated ? 1 : 0;
  d.marker = drawing.marked ? 0.14 * d.side : 0;

  RgbaPicture out = blank_picture(d.width, d.height, 0);
  char error[256] = {};
  if (render(&d, out.rgba.data(), error, sizeof error) == 0) return unreadable_message(error);
  return out;
}

}  // namespace quendral

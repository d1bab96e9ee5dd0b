/*
 * Hands a board placement to the picture loader's SVG renderer and its pixels to the PNG writer,
 * turning an error from either into an empty optional, so the cause is lost to the caller.
 */
#include "app/term/svg_pixels.h"

#include "core/data/png_writer.h"
#include "core/pictures/svg_pixels.h"

namespace quendral {

std::optional<BoardPixels> render_svg_to_pixels(const PicturePlacement& placement, std::uint16_t cell_width,
                                                std::uint16_t cell_height) {
  // Only an Rgb colour holds red, green and blue in a, g and b; a named colour keeps its number in
  // a, which would be drawn as a faint red.
  if (placement.background.kind != term::Color::Kind::Rgb) return std::nullopt;
  SvgDrawing drawing;
  drawing.svg = placement.svg;
  drawing.lines = placement.lines;
  drawing.line_colour = placement.line_colour;
  drawing.rotated = placement.rotated;
  drawing.marked = placement.marked;
  drawing.columns = placement.columns;
  drawing.rows = placement.rows;
  drawing.background = {placement.background.a, placement.background.g, placement.background.b};
  Result<RgbaPicture> drawn = render_svg_to_pixels(drawing, cell_width, cell_height);
  if (!drawn) return std::nullopt;
  return BoardPixels{drawn->width, drawn->height, std::move(drawn->rgba)};
}

std::optional<std::string> encode_png(const BoardPixels& pixels) {
  Result<std::string> png = encode_png_rgba(pixels.width, pixels.height, pixels.rgba);
  if (!png) return std::nullopt;
  return std::move(*png);
}

}  // namespace quendral

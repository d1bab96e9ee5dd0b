// Board pictures rendered from their SVG documents: where the background,
// the document, its half turn, the grid's half-lines and the marker fall,
// and the documents that are refused.

#include "app/term/svg_pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace quendral {
namespace {

// Green on the left half of a 10 × 10 document.
constexpr std::string_view kLeftHalf =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
    "<rect x=\"0\" y=\"0\" width=\"5\" height=\"10\" fill=\"#00ff00\"/></svg>";
constexpr std::string_view kEmpty = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>";

using Rgb = std::array<int, 3>;
constexpr Rgb kBackground{10, 20, 30};
constexpr Rgb kGreen{0, 255, 0};

Rgb at(const BoardPixels& p, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* px = &p.rgba[(std::size_t{y} * p.width + x) * 4];
  EXPECT_EQ(px[3], 255);  // always opaque
  return {px[0], px[1], px[2]};
}

// 4 × 2 cells of 8 × 16 pixels: a 32 × 32 picture.
PicturePlacement placement(std::string_view svg) {
  return PicturePlacement{.svg = svg, .columns = 4, .rows = 2, .background = term::Color::rgb(10, 20, 30)};
}

TEST(SvgPixels, DocumentFitsTheCellsAndTurnsWithMarkerAndHalfLines) {
  const std::optional<BoardPixels> plain = render_svg_to_pixels(placement(kLeftHalf), 8, 16);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->width, 32u);
  EXPECT_EQ(plain->height, 32u);
  // 30.4 pixels square from 0.8: the document's middle falls on x = 16.
  EXPECT_EQ(at(*plain, 5, 16), kGreen);
  EXPECT_EQ(at(*plain, 15, 16), kGreen);
  EXPECT_EQ(at(*plain, 16, 16), kBackground);
  EXPECT_EQ(at(*plain, 26, 16), kBackground);

  PicturePlacement turned = placement(kLeftHalf);
  turned.rotated = true;
  turned.marked = true;
  const std::optional<BoardPixels> rotated = render_svg_to_pixels(turned, 8, 16);
  ASSERT_TRUE(rotated);
  EXPECT_EQ(at(*rotated, 5, 16), kBackground);
  EXPECT_EQ(at(*rotated, 26, 16), kGreen);
  EXPECT_EQ(at(*rotated, 16, 16), (Rgb{200, 30, 30}));  // the marker over the centre

  // Cells 8 wide draw lines 1 pixel thick: the vertical one in column 12
  // (the left of the two middle cells), up to the lower middle row.
  PicturePlacement lined = placement(kEmpty);
  lined.lines = 1;
  lined.line_colour = {250, 250, 0};
  const std::optional<BoardPixels> up = render_svg_to_pixels(lined, 8, 16);
  ASSERT_TRUE(up);
  EXPECT_EQ(at(*up, 12, 3), (Rgb{250, 250, 0}));
  EXPECT_EQ(at(*up, 11, 3), kBackground);
  EXPECT_EQ(at(*up, 13, 3), kBackground);
  EXPECT_EQ(at(*up, 12, 30), kBackground);  // no line down
}

TEST(SvgPixels, RefusedDocumentsAndSizesGiveNoPicture) {
  const std::string gzip = "\x1f\x8b\x08\x00" + std::string(kLeftHalf);
  const std::string not_utf8 = std::string(kLeftHalf.substr(0, 20)) + "\xff" + std::string(kLeftHalf.substr(20));
  for (const std::string_view svg : {std::string_view(gzip), std::string_view(not_utf8), std::string_view("<svg")})
    EXPECT_FALSE(render_svg_to_pixels(placement(svg), 8, 16)) << svg;
  EXPECT_FALSE(render_svg_to_pixels(placement(kLeftHalf), 0, 16));
}

TEST(SvgPixels, PngOfThePixelsHasTheirSize) {
  const std::optional<BoardPixels> pixels = render_svg_to_pixels(placement(kLeftHalf), 8, 16);
  ASSERT_TRUE(pixels);
  const std::optional<std::string> png = encode_png(*pixels);
  ASSERT_TRUE(png);
  ASSERT_GT(png->size(), 24u);
  EXPECT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(png->substr(16, 8), std::string("\0\0\0\x20\0\0\0\x20", 8));  // 32 × 32
  EXPECT_EQ(static_cast<unsigned char>((*png)[24]), 8);                    // 8 bits a channel
}

}  // namespace
}  // namespace quendral

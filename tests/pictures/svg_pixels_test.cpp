#include "core/pictures/svg_pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/i18n/render.h"

namespace quendral {
namespace {

using Rgba = std::array<unsigned, 4>;

Rgba at(const RgbaPicture& p, unsigned x, unsigned y) {
  const std::size_t i = (std::size_t{y} * p.width + x) * 4;
  return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2], p.rgba[i + 3]};
}

constexpr std::array<std::uint8_t, 3> kBoard{10, 20, 30};
constexpr Rgba kBoardPixel{10, 20, 30, 255};

// A square of 10 × 10 whose upper half is red.
constexpr std::string_view kUpperRed =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="5" fill="#ff0000"/></svg>)";

TEST(SvgPixels, TheSvgIsFittedIntoTheCellsAndCanBeTurned) {
  // One cell of 20 × 40: the SVG fills a square of 19 in the middle.
  SvgDrawing d{.svg = kUpperRed, .columns = 1, .rows = 1, .background = kBoard};
  Result<RgbaPicture> p = render_svg_to_pixels(d, 20, 40);
  ASSERT_TRUE(p) << render(p.error());
  ASSERT_EQ(p->width, 20u);
  ASSERT_EQ(p->height, 40u);
  EXPECT_EQ(at(*p, 10, 5), kBoardPixel);               // above the square
  EXPECT_EQ(at(*p, 10, 14), (Rgba{255, 0, 0, 255}));   // its upper half
  EXPECT_EQ(at(*p, 10, 25), kBoardPixel);              // its lower half, empty
  d.rotated = true;
  Result<RgbaPicture> turned = render_svg_to_pixels(d, 20, 40);
  ASSERT_TRUE(turned);
  EXPECT_EQ(at(*turned, 10, 14), kBoardPixel);
  EXPECT_EQ(at(*turned, 10, 25), (Rgba{255, 0, 0, 255}));

  // Without a size of its own the SVG counts as 100 × 100: a shape of
  // 50 user units fills half of it.
  constexpr std::string_view unsized =
      R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="50" height="100" fill="#00ff00"/></svg>)";
  Result<RgbaPicture> half = render_svg_to_pixels(SvgDrawing{.svg = unsized, .columns = 1, .rows = 1, .background = kBoard}, 100, 100);
  ASSERT_TRUE(half) << render(half.error());
  EXPECT_EQ(at(*half, 25, 50), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(at(*half, 75, 50), kBoardPixel);
}

TEST(SvgPixels, HalfLinesAndTheMarker) {
  constexpr std::string_view empty = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)";
  // Two columns of 16 × 16: the vertical line stands in the left one, at x 8;
  // two rows: the horizontal line in the lower one, at y 24.
  SvgDrawing d{.svg = empty, .lines = 1 | 2 | 4, .line_colour = {200, 200, 0}, .columns = 2, .rows = 2, .background = kBoard};
  Result<RgbaPicture> p = render_svg_to_pixels(d, 16, 16);
  ASSERT_TRUE(p) << render(p.error());
  const Rgba line{200, 200, 0, 255};
  EXPECT_EQ(at(*p, 8, 2), line);    // up
  EXPECT_EQ(at(*p, 8, 30), line);   // down
  EXPECT_EQ(at(*p, 2, 24), line);   // left
  EXPECT_EQ(at(*p, 28, 24), kBoardPixel);  // no line to the right
  EXPECT_EQ(at(*p, 24, 8), kBoardPixel);
  d.lines = 0;
  d.marked = true;
  Result<RgbaPicture> marked = render_svg_to_pixels(d, 16, 16);
  ASSERT_TRUE(marked);
  EXPECT_EQ(at(*marked, 16, 16), (Rgba{200, 30, 30, 255}));
  EXPECT_EQ(at(*marked, 2, 2), kBoardPixel);
}

TEST(SvgPixels, WhatCannotBeDrawnIsRefused) {
  const std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8);
  const struct {
    std::string svg;
    std::uint16_t columns;
    const char* why;
  } cases[] = {
      {gzip, 1, "This picture could not be read: compressed SVG"},
      {"<svg \xff/>", 1, "This picture could not be read: SVG text"},
      {std::string(kUpperRed), 0, "This picture could not be read: 0 × 0"},
  };
  for (const auto& c : cases) {
    Result<RgbaPicture> p = render_svg_to_pixels(SvgDrawing{.svg = c.svg, .columns = c.columns, .rows = 1}, 8, 16);
    ASSERT_FALSE(p) << c.why;
    EXPECT_EQ(render(p.error()), c.why);
  }
  Result<RgbaPicture> broken = render_svg_to_pixels(SvgDrawing{.svg = "<svg", .columns = 1, .rows = 1}, 8, 16);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().msg().key, "pictures.unreadable");
}

}  // namespace
}  // namespace quendral

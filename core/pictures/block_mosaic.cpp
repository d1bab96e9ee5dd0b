/*
 * Draws small pictures as block characters in two stages. A sampler tells what a point of the unit
 * square shows, and sample_pixels averages sixteen such points into each pixel value. mosaic_cells
 * then reduces each cell's pixels to two values and a bit pattern, for which mosaic_character
 * finds the character. An atlas picture gets its outline between the two stages. Both stages take
 * their grid from cell_pixels, so the pixel buffer and the cells agree only when they are given
 * the same level and size.
 */
#include "core/pictures/block_mosaic.h"

#include <algorithm>
#include <array>

namespace quendral {

namespace {

// The middles of four equal strips of a pixel. Used in both directions they give 16 evenly spread
// points, the 16 by which sample_pixels divides its sums.
constexpr std::array<float, 4> kSampleOffsets{0.125f, 0.375f, 0.625f, 0.875f};

// What one sample point sees: coverage and darkness, each 0 to 1.
struct Sample {
  float coverage = 0;
  float darkness = 0;
};

Sample disc_sample(float u, float v, std::uint8_t value) {
  const float du = u - 0.5f;
  const float dv = v - 0.5f;
  // 0.2209 is 0.47 squared, so the disc ends 0.03 short of each side of the square and no root is
  // needed.
  if (du * du + dv * dv <= 0.2209f) return {1.0f, value == 0 ? 0.0f : 1.0f};
  return {};
}

Sample tile_sample(float u, float v, std::uint8_t value) {
  const float x = 45.0f * u;
  // The outline below is written once, point at the top, in a space of 45 × 45; a clear bit 0
  // mirrors y to turn the point down.
  const float y = (value & 1) != 0 ? 45.0f * v : 45.0f * (1.0f - v);
  // The roof starts as a point at x = 22.5, y = 3.5 and widens to 11.4 to 33.6 at y = 8.6. The
  // sides take over at that width and reach 8.6 to 36.4 at y = 41.
  const bool roof = y >= 3.5f && y < 8.6f && x >= 11.4f + (8.6f - y) * 11.1f / 5.1f &&
                    x < 22.5f + (y - 3.5f) * 11.1f / 5.1f;
  const bool sides = y >= 8.6f && y < 41.0f && x >= 8.6f - (y - 41.0f) * 2.8f / 32.4f &&
                     x < 33.6f + (y - 8.6f) * 2.8f / 32.4f;
  return roof || sides ? Sample{1.0f, 0.0f} : Sample{};
}

Sample atlas_sample(float u, float v, std::span<const std::uint8_t> raster) {
  // The raster is enlarged by 1.15 about its middle: u = 0 falls on x = 4.17, so about four
  // columns on each side lie outside the square.
  const float x = 64.0f * ((u - 0.5f) / 1.15f + 0.5f);
  const float y = 64.0f * ((v - 0.5f) / 1.15f + 0.5f);
  if (x < 0 || x >= 64.0f || y < 0 || y >= 64.0f) return {};
  const std::size_t at = static_cast<std::size_t>(y) * kAtlasSide + static_cast<std::size_t>(x);
  // A raster shorter than 64 × 64 bytes shows nothing where its bytes end.
  if (at >= raster.size()) return {};
  const std::uint8_t byte = raster[at];
  return {static_cast<float>(byte >> 4) / 15.0f, static_cast<float>(byte & 15) / 15.0f};
}

// Samples a picture, given by what a point (u, v) of its square sees, into
// pixel values.
template <class See>
std::vector<std::uint8_t> sample_pixels(GlyphLevel level, std::uint16_t cols, std::uint16_t rows, See see) {
  const CellPixels px = cell_pixels(level);
  const std::size_t width = std::size_t{cols} * px.cols;
  const std::size_t height = std::size_t{rows} * px.rows;
  std::vector<std::uint8_t> pixels(width * height, 0);
  // Lengths are in cell widths, with a cell taken as twice as high as wide. For 10 columns and 4
  // rows the side is min(10, 8) = 8, which leaves x0 = 1 and y0 = 0: the square is centred with
  // one column free on each side.
  const float side = std::min(static_cast<float>(cols), 2.0f * static_cast<float>(rows));
  if (side <= 0) return pixels;
  const float x0 = (static_cast<float>(cols) - side) / 2.0f;
  const float y0 = (2.0f * static_cast<float>(rows) - side) / 2.0f;
  const auto px_cols = static_cast<float>(px.cols);
  const auto px_rows = static_cast<float>(px.rows);
  for (std::size_t py = 0; py < height; ++py) {
    for (std::size_t pxi = 0; pxi < width; ++pxi) {
      float coverage = 0;
      float darkness = 0;
      for (float fy : kSampleOffsets) {
        const float v = ((static_cast<float>(py) + fy) * 2.0f / px_rows - y0) / side;
        for (float fx : kSampleOffsets) {
          const float u = ((static_cast<float>(pxi) + fx) / px_cols - x0) / side;
          const Sample s = see(u, v);
          coverage += s.coverage;
          darkness += s.darkness;
        }
      }
      const float c = coverage / 16.0f;
      const float d = darkness / 16.0f;
      // With fully covering samples a pixel needs 8 of its 16 points, as 7/16 is 0.4375. Leaving
      // here also keeps the division below away from zero.
      if (c < 0.45f) continue;
      // Darkness is weighed against coverage, not the whole pixel, so a pixel half covered by dark
      // ink (c = 0.5, d = 0.5) still counts as dark.
      pixels[py * width + pxi] = d / c >= 0.5f ? 2 : 1;
    }
  }
  return pixels;
}

// The octant patterns that have a character of their own elsewhere in
// Unicode, in increasing order, with that character.
struct OctantException {
  std::uint8_t pattern;
  char32_t ch;
};
constexpr std::array<OctantException, 26> kOctantExceptions{{
    {0, 0x20},      {1, 0x1CEA8},   {2, 0x1CEAB},   {3, 0x1FB82},   {5, 0x2598},    {10, 0x259D},
    {15, 0x2580},   {20, 0x1FBE6},  {40, 0x1FBE7},  {63, 0x1FB85},  {64, 0x1CEA3},  {80, 0x2596},
    {85, 0x258C},   {90, 0x259E},   {95, 0x259B},   {128, 0x1CEA0}, {160, 0x2597},  {165, 0x259A},
    {170, 0x2590},  {175, 0x259C},  {192, 0x2582},  {240, 0x2584},  {245, 0x2599},  {250, 0x259F},
    {252, 0x2586},  {255, 0x2588},
}};

// Indexed by the pattern itself: bit 0 is top left, bit 1 top right, bit 2 bottom left, bit 3
// bottom right.
constexpr std::array<char32_t, 16> kQuadrants{U' ', U'▘', U'▝', U'▀', U'▖', U'▌', U'▞', U'▛',
                                              U'▗', U'▚', U'▐', U'▜', U'▄', U'▙', U'▟', U'█'};

}  // namespace

CellPixels cell_pixels(GlyphLevel level) {
  switch (level) {
    case GlyphLevel::Octants: return {2, 4};
    case GlyphLevel::Sextants: return {2, 3};
    case GlyphLevel::Halves: return {1, 2};
    // Must stay the grid that the default branch of mosaic_character expects, whose four bits are
    // two by two.
    default: return {2, 2};
  }
}

char32_t mosaic_character(GlyphLevel level, std::uint32_t pattern) {
  switch (level) {
    case GlyphLevel::Halves: {
      constexpr std::array<char32_t, 4> halves{U' ', U'▀', U'▄', U'█'};
      return halves[pattern & 3];
    }
    case GlyphLevel::Sextants: {
      pattern &= 63;
      if (pattern == 0) return U' ';
      if (pattern == 21) return U'▌';
      if (pattern == 42) return U'▐';
      if (pattern == 63) return U'█';
      // The sextant characters follow pattern order but leave out 0, 21, 42 and 63, so a pattern
      // moves down by the number of those below it: 22 gives 0x1FB00 + 22 - 1 - 1 = 0x1FB14.
      return 0x1FB00 + pattern - 1 - (pattern > 21 ? 1 : 0) - (pattern > 42 ? 1 : 0);
    }
    case GlyphLevel::Octants: {
      pattern &= 255;
      std::uint32_t smaller = 0;
      for (const OctantException& e : kOctantExceptions) {
        if (e.pattern == pattern) return e.ch;
        if (e.pattern < pattern) ++smaller;
      }
      // The octants are numbered without the exceptions. Pattern 6 has five of them below it (0,
      // 1, 2, 3 and 5) and becomes 0x1CD01.
      return 0x1CD00 + pattern - smaller;
    }
    default: return kQuadrants[pattern & 15];
  }
}

std::vector<MosaicCell> mosaic_cells(const std::vector<std::uint8_t>& pixels, GlyphLevel level, std::uint16_t cols,
                                     std::uint16_t rows) {
  const CellPixels px = cell_pixels(level);
  const std::size_t width = std::size_t{cols} * px.cols;
  std::vector<MosaicCell> cells;
  cells.reserve(std::size_t{cols} * rows);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      std::array<unsigned, 3> count{};
      // The buffer must hold every pixel of cols × rows cells at this level, since it is read
      // without a length check.
      for (unsigned y = 0; y < px.rows; ++y)
        for (unsigned x = 0; x < px.cols; ++x) ++count[pixels[(r * px.rows + y) * width + c * px.cols + x] % 3];
      // The two values the cell shows; nothing (0) stays the background
      // whenever it is one of them.
      std::uint8_t first = count[0] >= count[2] ? 0 : 2;
      std::uint8_t second = count[0] >= count[2] ? 2 : 0;
      // Value 1 takes a place only with a strictly larger count. Counts of 4, 4 and 0 leave first
      // at 0 and make second 1.
      if (count[1] > count[second]) {
        if (count[1] > count[first]) {
          second = first;
          first = 1;
        } else {
          second = 1;
        }
      }
      // A cell with a single value keeps it as both colours; no pixel then differs from bg, and
      // the pattern 0 gives a space.
      std::uint8_t fg = first;
      std::uint8_t bg = first;
      if (count[second] > 0) {
        if (second == 0) {
          bg = 0;
          fg = first;
        } else {
          bg = first;
          fg = second;
        }
      }
      // When a cell holds all three values, the pixels of the one left out differ from bg too and
      // are drawn in the foreground.
      std::uint32_t pattern = 0;
      for (unsigned y = 0; y < px.rows; ++y)
        for (unsigned x = 0; x < px.cols; ++x)
          if (pixels[(r * px.rows + y) * width + c * px.cols + x] != bg) pattern |= 1u << (y * px.cols + x);
      cells.push_back({mosaic_character(level, pattern), fg, bg});
    }
  }
  return cells;
}

std::vector<MosaicCell> render_picture_to_cells(MosaicShape shape, std::uint8_t value, GlyphLevel level,
                                                std::uint16_t cols, std::uint16_t rows) {
  if (!is_mosaic_level(level) || cols == 0 || rows == 0) return {};
  const auto pixels = sample_pixels(level, cols, rows, [&](float u, float v) {
    return shape == MosaicShape::Disc ? disc_sample(u, v, value) : tile_sample(u, v, value);
  });
  return mosaic_cells(pixels, level, cols, rows);
}

std::vector<MosaicCell> atlas_picture_cells(std::span<const std::uint8_t> raster, bool dark_square, GlyphLevel level,
                                            std::uint16_t cols, std::uint16_t rows) {
  if (!is_mosaic_level(level) || cols == 0 || rows == 0) return {};
  auto pixels = sample_pixels(level, cols, rows, [&](float u, float v) { return atlas_sample(u, v, raster); });
  const auto light = std::count(pixels.begin(), pixels.end(), std::uint8_t{1});
  const auto dark = std::count(pixels.begin(), pixels.end(), std::uint8_t{2});
  // Counted before the outline is drawn, which would change the numbers. Equal counts give a dark
  // outline.
  const std::uint8_t outline = dark_square && light < dark ? 1 : 2;
  const CellPixels px = cell_pixels(level);
  // Only pixels that are already set are recoloured, so the outline does not make the picture
  // larger.
  for (std::size_t at : mosaic_edge_pixels(pixels, std::size_t{cols} * px.cols, std::size_t{rows} * px.rows))
    pixels[at] = outline;
  return mosaic_cells(pixels, level, cols, rows);
}

std::vector<std::size_t> mosaic_edge_pixels(const std::vector<std::uint8_t>& raster, std::size_t width,
                                            std::size_t height) {
  std::vector<std::size_t> edges;
  // A raster too short for the given size has no edges, which keeps the reads below inside it.
  if (raster.size() < width * height) return edges;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t at = y * width + x;
      if (raster[at] == 0) continue;
      const bool border = x == 0 || y == 0 || x + 1 == width || y + 1 == height;
      // The border test must come first: it stops the evaluation before a neighbour outside the
      // raster is read.
      if (border || raster[at - 1] == 0 || raster[at + 1] == 0 || raster[at - width] == 0 ||
          raster[at + width] == 0)
        edges.push_back(at);
    }
  }
  return edges;
}

}  // namespace quendral

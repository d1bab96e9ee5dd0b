#include "core/data/model_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace quendral {
namespace {

// A binary STL of `triangles`, with `count` written as its count.
std::string binary_stl(const std::vector<ModelTriangle>& triangles, std::uint32_t count) {
  std::string bytes(80, ' ');
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(count >> (8 * i));
  for (const ModelTriangle& t : triangles) {
    bytes += std::string(12, '\0');  // the normal, never read
    for (float f : t) {
      char raw[4];
      std::memcpy(raw, &f, 4);
      bytes.append(raw, 4);
    }
    bytes += std::string(2, '\0');
  }
  return bytes;
}

// The twelve triangles of a cube of side 10 with a corner at the origin.
std::vector<ModelTriangle> cube() {
  const float s = 10;
  std::vector<ModelTriangle> out;
  auto quad = [&out](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c, std::array<float, 3> d) {
    out.push_back({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
    out.push_back({a[0], a[1], a[2], c[0], c[1], c[2], d[0], d[1], d[2]});
  };
  quad({0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0});
  quad({0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s});
  quad({0, 0, 0}, {s, 0, 0}, {s, 0, s}, {0, 0, s});
  quad({0, s, 0}, {s, s, 0}, {s, s, s}, {0, s, s});
  quad({0, 0, 0}, {0, s, 0}, {0, s, s}, {0, 0, s});
  quad({s, 0, 0}, {s, s, 0}, {s, s, s}, {s, 0, s});
  return out;
}

TEST(ReadStlTriangles, BinaryAndAsciiAndWhatIsNoModel) {
  const std::vector<ModelTriangle> all = cube();
  const std::vector<ModelTriangle> two = {all[0], all[1]};
  EXPECT_EQ(read_stl_triangles(binary_stl(two, 2)), two);
  // A count beyond the records there: nothing.
  std::vector<ModelTriangle> four(all.begin(), all.begin() + 4);
  EXPECT_TRUE(read_stl_triangles(binary_stl(four, 5)).empty());
  EXPECT_TRUE(read_stl_triangles(binary_stl({}, 0)).empty());
  EXPECT_TRUE(read_stl_triangles("short").empty());
  // A binary header that begins with "solid" but has no line feed early on.
  std::string solid_header = binary_stl(two, 2);
  solid_header.replace(0, 5, "solid");
  EXPECT_EQ(read_stl_triangles(solid_header), two);

  const std::string ascii =
      "solid t\r\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\r\n   vertex 0 1 x 0\n"
      "  endloop\n endfacet\nendsolid t\n";
  ASSERT_EQ(read_stl_triangles(ascii).size(), 1u);
  EXPECT_EQ(read_stl_triangles(ascii)[0], (ModelTriangle{0, 0, 0, 1, 0, 0, 0, 1, 0}));
  EXPECT_TRUE(read_stl_triangles("solid t\nfacet\nvertex 0 0 0 1\nvertex 1 0 0 1\nvertex 0 1 0 1\nendsolid\n").empty());
}

TEST(RenderModelPicture, ACubeShowsThreeFacesCentredWithTheMarginAtAnySize) {
  struct Size {
    std::uint32_t width, height;
  };
  // The program's own size (the first, left to the defaults), a small one
  // and one whose width limits.
  for (const Size size : {Size{kModelPictureWidth, kModelPictureHeight}, Size{64, 48}, Size{40, 100}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    ModelDrawLimits limits;
    if (size.width != kModelPictureWidth) limits.width = size.width, limits.height = size.height;
    Result<std::vector<std::uint8_t>> picture = render_model_picture(cube(), limits);
    ASSERT_TRUE(picture);
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    ASSERT_EQ(picture->size(), std::size_t{size.width} * size.height * 4);
    std::map<std::uint32_t, std::size_t> colours;
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = &(*picture)[(static_cast<std::size_t>(y) * w + x) * 4];
        if (p[3] == 0) continue;
        EXPECT_EQ(p[3], 255);
        ++colours[(p[0] << 16) | (p[1] << 8) | p[2]];
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    // Three faces, each a shade of the one colour, none of them tiny.
    std::set<std::uint8_t> reds;
    for (const auto& [colour, count] : colours)
      if (count > std::size_t{size.width} * size.height / 80) reds.insert(static_cast<std::uint8_t>(colour >> 16));
    EXPECT_EQ(reds.size(), 3u);
    // The longer side against the picture's shape spans 1/1.08 of it, centred.
    const double cube_aspect = double(right - left + 1) / (bottom - top + 1);
    if (cube_aspect < double(w) / h)
      EXPECT_NEAR(bottom - top + 1, h / 1.08, 3);
    else
      EXPECT_NEAR(right - left + 1, w / 1.08, 3);
    EXPECT_NEAR((left + right) / 2.0, (w - 1) / 2.0, 2);
    EXPECT_NEAR((top + bottom) / 2.0, (h - 1) / 2.0, 2);
  }
}

TEST(RenderModelPicture, EdgeOnTrianglesLeaveItClearAndTheLimitsHold) {
  // Every triangle seen edge-on: all points on one line.
  const std::vector<ModelTriangle> edge_on = {{0, 0, 0, 1, 1, 1, 2, 2, 2}};
  Result<std::vector<std::uint8_t>> clear = render_model_picture(edge_on);
  ASSERT_TRUE(clear);
  EXPECT_TRUE(std::all_of(clear->begin(), clear->end(), [](std::uint8_t b) { return b == 0; }));

  ModelDrawLimits tight;
  tight.pixel_work = 1000;
  Result<std::vector<std::uint8_t>> refused = render_model_picture(cube(), tight);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().msg().key, "scad.too_large");
}

}  // namespace
}  // namespace quendral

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

TEST(RenderModelPicture, ACubeShowsThreeFacesCentredWithTheMargin) {
  Result<std::vector<std::uint8_t>> picture = render_model_picture(cube());
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->size(), 1024u * 768u * 4u);
  std::map<std::uint32_t, std::size_t> colours;
  int left = 1024, right = -1, top = 768, bottom = -1;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      const std::uint8_t* p = &(*picture)[(static_cast<std::size_t>(y) * 1024 + x) * 4];
      if (p[3] == 0) continue;
      EXPECT_EQ(p[3], 255);
      ++colours[(p[0] << 16) | (p[1] << 8) | p[2]];
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  // Three faces, each a shade of the one colour, none of them tiny.
  std::set<std::uint8_t> reds;
  for (const auto& [colour, count] : colours)
    if (count > 10000) reds.insert(static_cast<std::uint8_t>(colour >> 16));
  EXPECT_EQ(reds.size(), 3u);
  // Its height limits: it spans 1/1.08 of the picture's height, centred.
  EXPECT_NEAR(bottom - top + 1, 768 / 1.08, 3);
  EXPECT_NEAR((left + right) / 2.0, 511.5, 2);
  EXPECT_NEAR((top + bottom) / 2.0, 383.5, 2);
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

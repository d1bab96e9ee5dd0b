/*
 * Turns the bytes of an STL file into triangles, and triangles into a shaded RGBA picture, all on
 * the processor. The reader tells text from binary by the front of the file and gives an empty
 * list where it finds no triangle. The drawing first turns and measures the vertices, which gives
 * one scale and centre, then adds up the pixels to visit, and only then allocates the picture and
 * its depth buffer and fills them triangle by triangle. Coordinates may be NaN or infinite, so
 * several comparisons are written to fail on them.
 */
#include "core/data/model_picture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/base/utf8.h"

namespace quendral {

namespace {

constexpr float kTurnCos = 0.90630776f, kTurnSin = 0.42261827f;
constexpr float kTiltCos = 0.81915206f, kTiltSin = 0.57357645f;
// The scale is in model units a pixel, so a factor above 1 shrinks the model: its tighter side
// fills 1 / 1.08 of the picture, about 948 of 1024 pixels.
constexpr double kMargin = 1.08;
constexpr double kSmallestScale = 1.1920929e-7;
constexpr double kLightX = -0.39801487, kLightY = 0.696526, kLightZ = 0.5970223;

// The word "solid" alone does not decide, since the free header of a binary file may begin with it
// too: a line break, valid UTF-8 and a keyword of the text form must be near the front as well.
bool looks_ascii(std::string_view bytes) {
  if (bytes.substr(0, 5) != "solid") return false;
  if (bytes.substr(0, 1024).find('\n') == std::string_view::npos) return false;
  std::string_view head = bytes.substr(0, 4096);
  if (!is_valid_utf8(head)) return false;
  return head.find("facet") != std::string_view::npos || head.find("endsolid") != std::string_view::npos;
}

// The whole word must be a number: "1.5" is taken, "1.5x" is not. "nan" and "inf" pass, so the
// drawing has to bear them.
bool parse_float(std::string_view word, float& out) {
  std::string text(word);
  char* end = nullptr;
  errno = 0;
  out = std::strtof(text.c_str(), &end);
  return end && end != text.c_str() && *end == '\0';
}

// Only the vertex lines count: three of them make a triangle, whatever lines stand between, and
// one or two left at the end are dropped.
std::vector<ModelTriangle> read_ascii(std::string_view bytes) {
  const std::string text = to_valid_utf8(bytes);
  std::vector<ModelTriangle> out;
  ModelTriangle current{};
  int vertices = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < line.size();) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      std::size_t j = i;
      while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
      if (j > i) words.push_back(line.substr(i, j - i));
      i = j;
    }
    if (words.empty() || words[0] != "vertex") continue;
    std::vector<float> numbers;
    for (std::size_t w = 1; w < words.size(); ++w) {
      float f = 0;
      if (parse_float(words[w], f)) numbers.push_back(f);
    }
    if (numbers.size() != 3) continue;
    std::copy(numbers.begin(), numbers.end(), current.begin() + vertices * 3);
    if (++vertices == 3) {
      out.push_back(current);
      vertices = 0;
      if (out.size() > kModelTriangleLimit) break;
    }
  }
  return out;
}

std::vector<ModelTriangle> read_binary(std::string_view bytes) {
  if (bytes.size() < 84) return {};
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(bytes[80 + i]);
  // The product is made in 64 bits and cannot wrap: two triangles need 84 + 100 = 184 bytes. Bytes
  // after the last record are allowed.
  if (n == 0 || n > kModelTriangleLimit || bytes.size() < 84 + 50ull * n) return {};
  std::vector<ModelTriangle> out(n);
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < 3; ++k) {
      const std::array<float, 3> v = stl_vertex_at(bytes, 96 + 50ull * i, k);
      std::copy(v.begin(), v.end(), out[i].begin() + k * 3);
    }
  return out;
}

struct Turned {
  float x, y, z;
};

// Turns about the z axis, then tilts about the x axis. In the result x points right, y up and z
// towards the viewer: (0, 0, 1) becomes about (0, 0.57, 0.82).
Turned turn(float x, float y, float z) {
  const float X = x * kTurnCos + y * kTurnSin;
  const float t = y * kTurnCos - x * kTurnSin;
  return {X, t * kTiltCos + z * kTiltSin, z * kTiltCos - t * kTiltSin};
}

struct Rect {
  int x0, y0, x1, y1;
};

int clamp_cut(double v, int high) {
  if (!(v > 0)) return 0;  // NaN too
  if (v > high) return high;
  return static_cast<int>(v);
}

}  // namespace

// Puts the floats together byte by byte, so the machine's own byte order does not matter. Nothing
// is checked here: the caller makes sure that offset + 12·k + 12 bytes are there.
std::array<float, 3> stl_vertex_at(std::string_view bytes, std::size_t offset, std::size_t k) {
  std::array<float, 3> v{};
  for (std::size_t c = 0; c < 3; ++c) {
    const std::size_t at = offset + 12 * k + 4 * c;
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(bytes[at + i]);
    std::memcpy(&v[c], &bits, 4);
  }
  return v;
}

std::vector<ModelTriangle> read_stl_triangles(std::string_view bytes) {
  return looks_ascii(bytes) ? read_ascii(bytes) : read_binary(bytes);
}

Result<std::vector<std::uint8_t>> render_model_picture(const std::vector<ModelTriangle>& triangles,
                                                       const ModelDrawLimits& limits) {
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  const int width = static_cast<int>(std::max<std::uint32_t>(limits.width, 1));
  const int height = static_cast<int>(std::max<std::uint32_t>(limits.height, 1));
  std::vector<Turned> turned(triangles.size() * 3);
  double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x, min_y = min_x, max_y = -min_x;
  for (std::size_t i = 0; i < triangles.size(); ++i)
    for (std::size_t k = 0; k < 3; ++k) {
      const Turned t = turn(triangles[i][k * 3], triangles[i][k * 3 + 1], triangles[i][k * 3 + 2]);
      turned[i * 3 + k] = t;
      if (!std::isnan(t.x)) min_x = std::min<double>(min_x, t.x), max_x = std::max<double>(max_x, t.x);
      if (!std::isnan(t.y)) min_y = std::min<double>(min_y, t.y), max_y = std::max<double>(max_y, t.y);
    }
  const double sx_scale = (max_x - min_x) / width;
  const double sy_scale = (max_y - min_y) / height;
  double s = std::isnan(sy_scale) ? sx_scale : std::max(sx_scale, sy_scale);
  // Catches a model without extent, an empty list (minus infinity) and NaN, so that no division by
  // zero follows.
  if (!(s >= kSmallestScale)) s = kSmallestScale;
  s *= kMargin;
  const double cx = (min_x + max_x) / 2, cy = (min_y + max_y) / 2;
  auto screen_x = [&](const Turned& t) { return (t.x - cx) / s + width / 2.0; };
  auto screen_y = [&](const Turned& t) { return height / 2.0 - (t.y - cy) / s; };
  auto rect_of = [&](std::size_t i) {
    const double xs[3] = {screen_x(turned[i * 3]), screen_x(turned[i * 3 + 1]), screen_x(turned[i * 3 + 2])};
    const double ys[3] = {screen_y(turned[i * 3]), screen_y(turned[i * 3 + 1]), screen_y(turned[i * 3 + 2])};
    return Rect{clamp_cut(std::min({xs[0], xs[1], xs[2]}), width - 1),
                clamp_cut(std::min({ys[0], ys[1], ys[2]}), height - 1),
                clamp_cut(std::max({xs[0], xs[1], xs[2]}), width - 1),
                clamp_cut(std::max({ys[0], ys[1], ys[2]}), height - 1)};
  };

  // Counts each triangle's rectangle, at least one pixel, before the buffers are allocated. One
  // from (10, 20) to (19, 24) adds 10 × 5 = 50.
  double work = 0;
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const Rect r = rect_of(i);
    work += static_cast<double>(r.x1 - r.x0 + 1) * static_cast<double>(r.y1 - r.y0 + 1);
    if (work > limits.pixel_work) return Error::message("scad.too_large");
  }

  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
  std::vector<float> depth(static_cast<std::size_t>(width) * height, -FLT_MAX);
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    if (i % 4096 == 0 && std::chrono::steady_clock::now() > deadline) return Error::message("scad.too_large");
    const Turned& a = turned[i * 3];
    const Turned& b = turned[i * 3 + 1];
    const Turned& c = turned[i * 3 + 2];
    const double e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
    const double e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
    double nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(length > 0)) continue;
    nx /= length, ny /= length, nz /= length;
    // Turns the normal to the viewer, so the order of a triangle's vertices does not change its
    // colour.
    if (nz < 0) nx = -nx, ny = -ny, nz = -nz;
    const double light = kLightX * nx + kLightY * ny + kLightZ * nz;
    // A face seen head on reaches 0.35 + 0.24 + 0.45 and is cut to 1; one seen edge on and away
    // from the light keeps 0.35, which makes 249 into 87.
    const double brightness = std::min(1.0, 0.35 + 0.4 * std::max(0.0, light) + 0.45 * nz);
    auto channel = [brightness](double base) {
      const double v = base * brightness;
      return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    const std::uint8_t colour[4] = {channel(249), channel(215), channel(44), 255};
    const double xa = screen_x(a), ya = screen_y(a), xb = screen_x(b), yb = screen_y(b), xc = screen_x(c),
                 yc = screen_y(c);
    // Twice the area, signed by the vertex order. The weights below are divided by it, so the sign
    // cancels and a point inside has three weights of 0 or more either way.
    const double area = (xb - xa) * (yc - ya) - (xc - xa) * (yb - ya);
    if (!(std::fabs(area) >= 1e-12)) continue;
    const Rect r = rect_of(i);
    for (int y = r.y0; y <= r.y1; ++y)
      for (int x = r.x0; x <= r.x1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const double wa = ((xb - px) * (yc - py) - (xc - px) * (yb - py)) / area;
        const double wb = ((xc - px) * (ya - py) - (xa - px) * (yc - py)) / area;
        const double wc = 1 - wa - wb;
        if (!(wa >= 0 && wb >= 0 && wc >= 0)) continue;
        const float z = static_cast<float>(wa * a.z + wb * b.z + wc * c.z);
        const std::size_t at = static_cast<std::size_t>(y) * width + x;
        // A greater z is nearer. An equal one loses, so the triangle drawn first keeps the pixel;
        // NaN is refused too.
        if (!(z > depth[at])) continue;
        depth[at] = z;
        std::memcpy(&pixels[at * 4], colour, 4);
      }
  }
  return pixels;
}

}  // namespace quendral

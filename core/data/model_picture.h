#pragma once
// A 3D model drawn as a picture: the triangles of an STL file (ASCII or
// binary, the stored normals never read) turned 25° and tilted 35°, lit from
// one fixed side and drawn with a depth buffer into 1024 × 768 RGBA pixels.
// The work is bounded: at most about four million triangles, an estimate of
// the pixels to visit before anything is drawn, and a deadline.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace quendral {

using ModelTriangle = std::array<float, 9>;  // three vertices, x y z each

inline constexpr std::uint32_t kModelPictureWidth = 1024;
inline constexpr std::uint32_t kModelPictureHeight = 768;
inline constexpr std::size_t kModelTriangleLimit = 4000000;

// The limits of one drawing; tests and fuzzing make them small, the picture
// too (a side below 1 counts as 1).
struct ModelDrawLimits {
  double pixel_work = 300000000;
  std::chrono::steady_clock::duration time = std::chrono::seconds(20);
  std::uint32_t width = kModelPictureWidth;
  std::uint32_t height = kModelPictureHeight;
};

// The triangles of an STL file; empty when there are none or the file is
// not one (a count beyond the records there, vertices of other than three
// numbers …).
std::vector<ModelTriangle> read_stl_triangles(std::string_view bytes);

// The three little-endian floats at offset + 12·k.
std::array<float, 3> stl_vertex_at(std::string_view bytes, std::size_t offset, std::size_t k);

// width × height × 4 bytes (1024 × 768 unless the limits say otherwise),
// transparent where no triangle lies; "scad.too_large" when the work would
// pass its limits.
Result<std::vector<std::uint8_t>> render_model_picture(const std::vector<ModelTriangle>& triangles,
                                                       const ModelDrawLimits& limits = {});

}  // namespace quendral

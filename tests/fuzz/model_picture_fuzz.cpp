// Fuzzes the STL reader and the model drawing: the reader ends with at
// most four million and one triangles, and a drawing within small limits
// either refuses or gives exactly one picture's bytes, each pixel clear or
// opaque. The picture is small (64 × 48, the program's shape): a full-size
// one costs megabytes of fresh memory per input, and the drawing's edges,
// clipping and depth test are the same at any size.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/data/model_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<ModelTriangle> triangles = read_stl_triangles(bytes);
  if (triangles.size() > kModelTriangleLimit + 1) std::abort();
  ModelDrawLimits limits;
  limits.width = 64;
  limits.height = 48;
  // About six whole pictures' worth of pixels.
  limits.pixel_work = 20000;
  limits.time = std::chrono::milliseconds(200);
  const auto picture = render_model_picture(triangles, limits);
  if (!picture) return 0;
  if (picture->size() != std::size_t{limits.width} * limits.height * 4) std::abort();
  for (std::size_t i = 3; i < picture->size(); i += 4)
    if ((*picture)[i] != 0 && (*picture)[i] != 255) std::abort();
  return 0;
}

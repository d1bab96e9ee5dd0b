// Fuzzes the STL reader and the model drawing: the reader ends with at
// most four million and one triangles, and a drawing within small limits
// either refuses or gives exactly one picture's bytes.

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
  limits.pixel_work = 200000;
  limits.time = std::chrono::milliseconds(200);
  const auto picture = render_model_picture(triangles, limits);
  if (picture && picture->size() != std::size_t{kModelPictureWidth} * kModelPictureHeight * 4) std::abort();
  return 0;
}

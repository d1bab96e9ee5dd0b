// Container images from hostile bytes: the image archive's header walk, the
// JSON walk of its index and manifests, the layer reader and the merge of
// arbitrary layer tars, links resolved at the end.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/archive/container_image.h"
#include "core/archive/image_tree.h"
#include "core/archive/layer_reader.h"

using namespace quendral;

namespace {

// A small cap keeps a compressed bomb from passing for a hang.
constexpr std::uint64_t kFuzzCap = 16u << 20;

void merge_layers(const ContainerImage& image) {
  ImageMerge merge;
  for (const ImageLayer& layer : image.layers) {
    auto stored = open_image_member(image.source, layer.member);
    if (!stored) return;
    auto reader = layer_reader_over(std::move(*stored), kFuzzCap);
    if (!reader || !merge.add_layer(**reader)) return;
  }
  (void)merge.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    ImageMerge merge;
    for (int layer = 0; layer < 2; ++layer) {
      auto reader = layer_reader_over(std::make_unique<HeldBytes>(std::span(data, size)), kFuzzCap);
      if (!reader || !merge.add_layer(**reader)) break;
    }
    (void)merge.finish();
  }
  const int fd = ::memfd_create("image", 0);
  if (fd < 0) return 0;
  if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    auto image = open_container_image(path);
    if (image && *image) merge_layers(**image);
  }
  ::close(fd);
  return 0;
}

// Container images from hostile bytes: the image archive's header walk, the
// JSON walk of its index and manifests, the layer reader and the merge of
// arbitrary layer tars, links resolved at the end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/archive/container_image.h"
#include "core/archive/image_tree.h"
#include "core/archive/layer_reader.h"
#include "tests/fuzz/memory_file.h"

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
  const MemoryFile file(data, size);
  if (!file.ok()) return 0;
  auto image = open_container_image(file.path());
  if (image && *image) merge_layers(**image);
  return 0;
}

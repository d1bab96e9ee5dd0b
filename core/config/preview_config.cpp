#include "core/config/preview_config.h"

#include "core/config/pinned_images.h"

namespace quendral {

// Only images pinned by digest are defaults: a reference by tag alone could
// pull whatever build the tag names that day. A tool whose image is not
// pinned yet has no default entry, so its container use says that the user
// names an image under [preview.images].
const std::map<std::string, std::string>& pinned_preview_images() {
  static const std::map<std::string, std::string> images = [] {
    std::map<std::string, std::string> pinned;
    for (const PinnedImage& image : pinned_images())
      if (std::optional<std::string> reference = pinned_reference(image.engine))
        pinned.emplace(std::string(image.engine), std::move(*reference));
    return pinned;
  }();
  return images;
}

PreviewConfig default_preview_config() { return PreviewConfig{}; }

void complete_preview_images(std::map<std::string, std::string>& images) {
  for (const auto& [key, reference] : pinned_preview_images()) images.try_emplace(key, reference);
}

}  // namespace quendral

#pragma once
// How a preview tool's container image stands, as the Settings rows and the
// "Preview with…" menu say it: "Pulled, 310 MB", or "Not pulled" with the
// download size when it is known.

#include <string>

namespace quendral {

struct ImageEntry;

std::string container_image_state(const ImageEntry& image);

}  // namespace quendral

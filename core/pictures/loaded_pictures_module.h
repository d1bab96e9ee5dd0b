#pragma once
// The pictures module (modules/pictures) opened on first use: the ready-made
// decoders and the SVG drawing behind its C interface.

#include "pictures_module.h"  // modules/pictures: the C interface of the module

namespace quendral {

struct PicturesModule {
  decltype(&quendral_pictures_api_version) version = nullptr;
  decltype(&quendral_pictures_knows) knows = nullptr;
  decltype(&quendral_pictures_size) size = nullptr;
  decltype(&quendral_pictures_decode) decode = nullptr;
  decltype(&quendral_pictures_render_svg) render_svg = nullptr;
};

// The module, opened by the first call; nullptr when it cannot be opened or
// is of another version.
const PicturesModule* pictures_module();

}  // namespace quendral

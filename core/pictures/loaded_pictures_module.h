#pragma once
// The pictures module (modules/pictures) opened on first use: the ready-made
// decoders behind its C interface; and the SVG module beside it.

#include "pictures_module.h"  // modules/pictures: the C interface of the module

namespace quendral {

struct PicturesModule {
  decltype(&quendral_pictures_api_version) version = nullptr;
  decltype(&quendral_pictures_knows) knows = nullptr;
  decltype(&quendral_pictures_size) size = nullptr;
  decltype(&quendral_pictures_decode) decode = nullptr;
};

// The module, opened by the first call; nullptr when it cannot be opened or
// is of another version.
const PicturesModule* pictures_module();

// Whether a call of pictures_module has finished opening it (or failing to).
bool pictures_module_tried();

// The SVG drawing of the SVG module (libquendral_svg.so), a module of its
// own so that its libraries load only for board pictures; nullptr when it
// cannot be opened.
using SvgRenderer = decltype(&quendral_pictures_render_svg);
SvgRenderer svg_renderer();

}  // namespace quendral

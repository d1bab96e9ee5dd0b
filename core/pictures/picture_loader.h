#pragma once
// The picture loader: any picture file the program knows turned into RGBA
// pixels, by the format its name promises when its first bytes confirm it,
// otherwise by its content. The ready-made decoders live in the pictures
// module, opened on the first picture that needs one.

#include <string>

#include "core/pictures/picture.h"
#include "core/pictures/picture_format.h"

namespace quendral {

// The picture at `path`. Errors are finished messages: the loader's own
// (unreadable, too large, not of this kind), a decoder's own words as they
// stand, or the system's error of the open.
Result<RgbaPicture> load_picture(const std::string& path);

// The picture at `path` decoded as `format`.
Result<RgbaPicture> decode_picture_as(const std::string& path, PictureFormat format);

}  // namespace quendral

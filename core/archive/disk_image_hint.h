#pragma once
// What to do next with a disk image: turn on opening disk images, open it,
// or install 7-Zip first.

#include <string>

#include "core/base/message.h"

namespace quendral {

// The hint for a disk image, given whether disk images open like folders and
// the keys shown for opening, for the settings and for the action menu.
Message disk_image_next_steps(bool disk_images_on, const std::string& open_key, const std::string& settings_key,
                              const std::string& menu_key);

}  // namespace quendral

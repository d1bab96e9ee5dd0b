#pragma once
// The policy every ImageMagick run of the program is confined by: no
// delegates (outside programs ImageMagick would call), no indirect file
// names ("@list"), only the picture formats the program offers, and
// resource limits. One file, "policy.xml" in (cache)/quendral/magick, read
// through MAGICK_CONFIGURE_PATH by installed runs and mounted read-only in
// containers.

#include <filesystem>
#include <string>

#include "core/base/result.h"

namespace quendral {

// The policy file's bytes.
std::string magick_policy_text();

// The policy folder, its file brought up to date first. An unchanged file
// is left alone; a changed one is replaced whole by a rename, so that an
// ImageMagick starting meanwhile reads the old policy or the new one, never
// a part.
Result<std::filesystem::path> write_magick_policy();

}  // namespace quendral

#pragma once
// Making a folder, and a file in it, readable by the user alone.

#include <filesystem>

#include "core/base/result.h"

namespace quendral {

// Creates `folder` with its missing parents (0777 less the umask), sets it
// to 0700 and, when `file` exists (links followed), sets the file to 0600.
// A missing file is no error. A relative `file` is taken inside `folder`.
Status create_private_dir(const std::filesystem::path& folder, const std::filesystem::path& file);

}  // namespace quendral

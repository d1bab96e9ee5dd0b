#pragma once
// Pictures held in archives, for the properties of a file: the picture
// members of an archive (a comic book's pages) in the order of the UI
// language, and whether a file is a container image.

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace quendral {

// The members of the archive at `path` that are no folders and whose names
// are pictures (is_picture_name), sorted in the UI language's order (equal
// keys keep the archive's order). The listing's error when it cannot be
// listed; a file no provider opens as an archive is refused as such.
Result<std::vector<std::string>> archive_picture_names(const std::filesystem::path& path);

// Whether the file is a container image: an OCI image layout, or a plain
// tar archive that opens as an image. Reads the tar archive.
bool is_container_image_file(const std::filesystem::path& path);

}  // namespace quendral

#pragma once
// What kind of archive a file is to the readers and writers of this
// folder, whatever the user's switch for disk images says (the archive
// provider asks the switch before it opens one as a place).

#include <filesystem>
#include <optional>

#include "core/places/archive_suffixes.h"

namespace quendral {

// A disk image by its name: the plain suffixes, and ".vhd" and ".img" when
// the content is recognised (which reads the file's first regions).
bool is_disk_image_name(const std::filesystem::path& path);

// By the name's ending, then a regular file with a disk image's name, then
// the "index.json" of an OCI image layout; none otherwise.
std::optional<ArchiveKind> archive_file_kind(const std::filesystem::path& path);

}  // namespace quendral

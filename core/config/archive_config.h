#pragma once
// The `archive` table.

namespace quendral {

struct ArchiveConfig {
  // Disk images, CHM help files and CBR comics open like folders (read-only).
  bool disk_images = false;

  bool operator==(const ArchiveConfig&) const = default;
};

ArchiveConfig default_archive_config();

}  // namespace quendral

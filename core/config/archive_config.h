#pragma once
// The `archive` table, and the process-wide disk-image switch that the archive
// code reads whenever it decides whether a file opens as a folder.

namespace quendral {

struct ArchiveConfig {
  // Disk images, CHM help files and CBR comics open like folders (read-only).
  bool disk_images = false;

  bool operator==(const ArchiveConfig&) const = default;
};

ArchiveConfig default_archive_config();

// Off until set: at start-up from `archive.disk_images`, and again after each
// saved change of a setting.
bool disk_images_enabled();
void set_disk_images_enabled(bool on);

}  // namespace quendral

/*
 * Finds the archive kind of a path by trying the name alone first and looking at the file only
 * when the name does not settle it. The first test that answers wins, and a path that passes none
 * of them has no kind.
 */
#include "core/archive/archive_file_kind.h"

#include <sys/stat.h>

#include "core/base/ascii_case.h"
#include "core/archive/disk_image_facts.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

bool regular_file(const fs::path& path) {
  // stat follows symbolic links, so a link to an image counts as a regular file, while a folder
  // named like an image does not.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool is_disk_image_name(const fs::path& path) {
  if (disk_image_suffix_of_name(path)) return true;
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return false;
  const std::string lower = ascii_lower(name.native());
  // Five characters are one more than the suffix, so "a.vhd" goes on to the content check and a
  // bare ".vhd" does not.
  if (lower.size() < 5 || !(lower.ends_with(".vhd") || lower.ends_with(".img"))) return false;
  return disk_image_facts(path).has_value();
}

std::optional<ArchiveKind> archive_file_kind(const fs::path& path) {
  if (auto by_name = archive_kind_by_name(path)) return by_name;
  if (is_disk_image_name(path) && regular_file(path)) return ArchiveKind::DiskImage;
  if (is_oci_layout(path)) return ArchiveKind::OciLayout;
  return std::nullopt;
}

}  // namespace quendral

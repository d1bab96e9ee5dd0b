// [git] and the `archive` table.

#include "core/config/record_reader.h"
#include "core/config/section_readers.h"

namespace quendral {

ReadResult<GitConfig> visit_git_config_map(const toml::Value& value) {
  using G = GitConfig;
  // These names are the second keys of the git rows in `NAMED_SETTINGS`; rename them together, or
  // a setting changed by name no longer reaches its field.
  static const std::vector<RecordField<G>> fields = {
      record_field("last_commit", &G::last_commit, read_bool_value),
      record_field("tool", &G::tool, read_text_value),
      record_field("prefer_git", &G::prefer_git, read_bool_value),
  };
  // Filled in place over the defaults; a problem discards it whole.
  GitConfig out = default_git_config();
  if (auto problem = read_record(value, "GitConfig", fields, out)) return std::move(*problem);
  return out;
}

ReadResult<ArchiveConfig> visit_archive_config_map(const toml::Value& value) {
  using A = ArchiveConfig;
  // The named setting `disk_images` reaches this field as archive.disk_images.
  static const std::vector<RecordField<A>> fields = {
      record_field("disk_images", &A::disk_images, read_bool_value),
  };
  ArchiveConfig out = default_archive_config();
  if (auto problem = read_record(value, "ArchiveConfig", fields, out)) return std::move(*problem);
  return out;
}

}  // namespace quendral

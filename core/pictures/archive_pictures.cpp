/*
 * Both functions ask archive_file which provider opens the path and work through that provider:
 * one lists the picture members in the UI language's order, the other tells container images from
 * ordinary archives.
 */
#include "core/pictures/archive_pictures.h"

#include <algorithm>
#include <utility>

#include "core/base/try.h"
#include "core/pictures/picture_facts.h"
#include "core/places/place_registry.h"
#include "core/text/collation.h"

namespace quendral {

Result<std::vector<std::string>> archive_picture_names(const std::filesystem::path& path) {
  const std::optional<ArchiveFile> archive = archive_file(path);
  if (!archive) return Error::io(IoKind::InvalidInput, Message("archive.not_readable", {{"path", path.string()}}));
  const std::vector<ArchiveEntry> entries = TRY(archive->provider->archive_entries(path));
  // Each name's key is made once, before the sort.
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const ArchiveEntry& entry : entries)
    if (!entry.is_folder && is_picture_name(entry.path)) keyed.emplace_back(collation_key(entry.path), entry.path);
  // Only the keys are compared, so names with equal keys stay in the provider's order; comparing
  // whole pairs would order those by their bytes instead.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& [key, name] : keyed) names.push_back(std::move(name));
  return names;
}

bool is_container_image_file(const std::filesystem::path& path) {
  const std::optional<ArchiveFile> archive = archive_file(path);
  if (!archive) return false;
  if (archive->kind == ArchiveKind::OciLayout) return true;
  // The kind is tested first, so the provider is asked about an image only for a tar.
  return archive->kind == ArchiveKind::Tar && archive->provider->is_container_image(path);
}

}  // namespace quendral

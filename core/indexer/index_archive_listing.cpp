/*
 * Lists an archive's members for the index: an installed lister's answer is final, even when it is
 * none, and only without a lister does the tar-family fallback run, which does not use `size`.
 */
#include "core/indexer/index_archive_listing.h"

#include "core/index/archive_members.h"
#include "core/places/archive_suffixes.h"
#include "core/places/place_registry.h"

namespace quendral {

std::optional<std::vector<ArchiveEntry>> list_archive_for_index(const std::string& path, std::uint64_t size) {
  if (auto lister = index_archive_lister()) return lister(path, size);
  const auto kind = archive_kind_by_name(path);
  if (!kind || !is_tar_family(*kind)) return std::nullopt;
  auto archives = archive_provider_for(*kind);
  if (!archives) return std::nullopt;
  auto entries = archives->archive_entries(path);
  if (!entries) return std::nullopt;
  return std::move(*entries);
}

}  // namespace quendral

/*
 * Counts what an archive or mailbox holds and shapes the number into a properties row.
 * archive_facts takes the members from the cached listing, and archive_fact_rows counts those that
 * are not folders, leaving out kinds that have no such row.
 */
#include "core/archive/archive_facts.h"

#include "core/archive/archive_file_kind.h"
#include "core/archive/listing_memory.h"
#include "core/archive/sevenzip_driver.h"
#include "core/base/try.h"

namespace quendral {
namespace fs = std::filesystem;

Result<ArchiveFacts> archive_facts(const fs::path& path) {
  ArchiveFacts facts;
  SharedListing listing = TRY(archive_entries_cached(path));
  // A copy, because the listing itself is shared with the cache.
  facts.entries = *listing;
  if (auto kind = archive_file_kind(path); kind && *kind == ArchiveKind::DiskImage)
    facts.cut_short = sevenzip_listing_cut_short(path);
  return facts;
}

std::optional<std::vector<FactRow>> archive_fact_rows(const fs::path& path) {
  const std::optional<ArchiveKind> kind = archive_file_kind(path);
  // A disk image's facts are those its own bytes tell (disk_image_facts):
  // 7-Zip's listing of it is not one of them.
  if (!kind || *kind == ArchiveKind::OciLayout || *kind == ArchiveKind::DiskImage) return std::nullopt;
  Result<ArchiveFacts> facts = archive_facts(path);
  // The properties view gets no row instead of an error when the listing fails.
  if (!facts) return std::nullopt;
  std::uint64_t files = 0;
  // Two folders and five files count as 5.
  for (const ArchiveEntry& entry : facts->entries) files += entry.is_folder ? 0 : 1;
  const std::string n = std::to_string(files);
  if (*kind == ArchiveKind::Mailbox)
    return std::vector<FactRow>{{Message("facts.messages"), Message::as_is(facts->cut_short ? n + "+" : n)}};
  return std::vector<FactRow>{{Message("facts.files"), Message::plural("facts.files_value", files, {{"n", n}})}};
}

}  // namespace quendral

#pragma once
// What the properties view says of archive-like files: the members of an
// archive with whether its listing was cut short, as the rows it shows
// (the count of a mailbox's messages, the files of an archive). Which part
// of a 7z split into parts a file is: split_volume_base,
// core/fs/split_volume.h.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/places/archive_entry.h"
#include "core/places/fact_row.h"

namespace quendral {

struct ArchiveFacts {
  std::vector<ArchiveEntry> entries;
  bool cut_short = false;  // 7-Zip's listing reached its cap
};

Result<ArchiveFacts> archive_facts(const std::filesystem::path& path);

// The rows of an archive or mailbox (archive_file_kind): "Messages" for a
// mailbox (the number, "+" after it when the listing was cut short),
// "Files" (members that are no folders) for the others. None for other
// files, for disk images (whose facts are disk_image_facts') and for an
// archive that cannot be listed (a locked 7z whose names are hidden, a
// broken file).
std::optional<std::vector<FactRow>> archive_fact_rows(const std::filesystem::path& path);

}  // namespace quendral

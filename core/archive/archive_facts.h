#pragma once
// What the properties view says of archive-like files: the members of an
// archive with whether its listing was cut short (the count of a mailbox's
// messages), and which part of a 7z split into parts a file is.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/places/archive_entry.h"

namespace quendral {

struct ArchiveFacts {
  std::vector<ArchiveEntry> entries;
  bool cut_short = false;  // 7-Zip's listing reached its cap
};

Result<ArchiveFacts> archive_facts(const std::filesystem::path& path);

// "Film.7Z.004" gives 4 and "Film.7Z.001"; the first part and anything that
// is no later part give none.
std::optional<std::pair<std::uint32_t, std::string>> split_volume_base(std::string_view name);

}  // namespace quendral

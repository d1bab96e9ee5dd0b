#pragma once
// The members of an archive as the text index lists them: through the
// archive readers' lister for the index when one is installed, else through
// the provider of the archive places, which lists the tar family.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/places/archive_entry.h"

namespace quendral {

// None when the archive cannot or may not be listed.
std::optional<std::vector<ArchiveEntry>> list_archive_for_index(const std::string& path, std::uint64_t size);

}  // namespace quendral

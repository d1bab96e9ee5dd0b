#pragma once
// Pieces shared by the item operations' routes through archives and
// histories; not for use outside the item operations.

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/fs/item_operations.h"
#include "core/fs/path_facts.h"
#include "core/places/place_provider.h"

namespace quendral::item_routes {

// Whether the member path names a folder in the archive (the root does).
Result<bool> archive_has_folder(const PlaceProvider& archives, const ArchivePath& place);
// Rewrites the archive without the member and everything below it.
Status remove_from_archive(const PlaceProvider& archives, const ArchivePath& place,
                           const std::optional<std::string>& password);
// Unpacks the member at `source` to `destination` (a folder receives it
// under its name), through the provider of the archive it lies in.
Result<std::filesystem::path> copy_out_of_archive(const std::filesystem::path& source,
                                                  const std::filesystem::path& destination,
                                                  const std::optional<std::string>& password, bool extract_for_move);

}  // namespace quendral::item_routes

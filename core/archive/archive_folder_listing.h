#pragma once
// The rows of a folder inside an archive, made from the archive's listing:
// its direct children, folders summing the sizes below them.

#include <filesystem>
#include <vector>

#include "core/places/place_provider.h"
#include "core/places/read_folder.h"

namespace quendral {

// The listing and the nested archives come from `archives`, the provider
// of the place.
Result<std::vector<FolderEntry>> list_archive_folder(const PlaceProvider& archives, const ArchivePath& place,
                                                     bool show_hidden);

}  // namespace quendral

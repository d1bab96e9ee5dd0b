#pragma once
// The first rows of a long listing in display order, found without sorting
// the whole listing: what a panel can show while the rest is being sorted.

#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>

#include "core/fs/listing_order.h"

namespace quendral {

// The positions of the first `count` entries of `entries` in display order
// (as folder_listing_order gives them, without folder sizes).
ListingPositions first_listing_rows(const std::filesystem::path& folder, std::span<const ListingView> entries,
                                    SortKey key, bool reverse, std::size_t count);
ListingPositions first_listing_rows(const std::filesystem::path& folder, std::span<const FolderEntry> entries,
                                    SortKey key, bool reverse, std::size_t count);

}  // namespace quendral

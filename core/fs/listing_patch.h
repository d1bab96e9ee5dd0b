#pragma once
// A folder's listing brought up to date by the names of the entries that
// changed in it, rather than read again whole: the rows of those names go,
// and the entries of those names on disk now come in at their places in
// the order. For a large folder that takes a stat per changed name where a
// new listing takes one per entry and a sort of them all.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/fs/listing_order.h"
#include "core/places/read_folder.h"

namespace quendral {

// The order a listing's rows are in: by `key`, reversed or not.
struct RowsOrder {
  SortKey key = SortKey::Name;
  bool reversed = false;
};

// `rows`, a listing of the plain folder `folder` (in `order` when given,
// else as the system gave them, the new rows then coming last), with the
// entries named in `names` as they are now. None when the listing cannot
// be brought up to date this way and is to be read whole: the folder is no
// plain folder or cannot be opened, or the rows are not a listing of it.
std::optional<std::vector<FolderEntry>> patch_folder_listing(const std::filesystem::path& folder,
                                                             const std::vector<FolderEntry>& rows,
                                                             std::vector<std::string> names, bool show_hidden,
                                                             std::optional<RowsOrder> order);

}  // namespace quendral

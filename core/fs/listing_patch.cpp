/*
 * Replaces the rows of changed names in a listing without reading the whole folder again. It first
 * makes sure the rows can be patched, then reads just the named entries from disk, drops the old
 * rows of those names and brings the fresh ones in. The caller's rows are copied, never altered.
 */
#include "core/fs/listing_patch.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/base/trailing_slashes.h"
#include "core/places/place_class.h"
#include "core/places/place_registry.h"

namespace quendral {

namespace {

// The rows were listed from `folder`: their first entry row says so (a
// listing holds the rows of one folder only).
bool listed_from(const std::vector<FolderEntry>& rows, std::string_view folder) {
  for (const FolderEntry& e : rows) {
    if (e.is_parent_row()) continue;
    return e.place_is_folder && without_trailing_slashes(e.place.text()) == folder;
  }
  // With no entry row to judge by, the rows pass, so the listing of an empty folder can still be
  // patched.
  return true;
}

}  // namespace

std::optional<std::vector<FolderEntry>> patch_folder_listing(const std::filesystem::path& folder,
                                                             const std::vector<FolderEntry>& rows,
                                                             std::vector<std::string> names, bool show_hidden,
                                                             std::optional<RowsOrder> order) {
  if (classify_place(folder) != PlaceClass::Plain || is_virtual_place(folder)) return std::nullopt;
  if (!listed_from(rows, without_trailing_slashes(folder.native()))) return std::nullopt;
  // Sorting comes first because unique drops only neighbouring repeats; each changed name is then
  // asked for once.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  Result<std::vector<FolderEntry>> found = read_folder_entries(folder, names, show_hidden);
  if (!found) return std::nullopt;

  // The set holds views into `names`, which must stay unchanged until the old rows have been
  // filtered.
  const std::unordered_set<std::string_view> changed(names.begin(), names.end());
  std::vector<FolderEntry> patched;
  patched.reserve(rows.size() + found.value().size());
  for (const FolderEntry& e : rows)
    if (e.is_parent_row() || !changed.count(std::string_view(e.name))) patched.push_back(e);
  if (order) {
    merge_into_listing(folder, patched, std::move(found).value(), order->key, order->reversed);
  } else {
    for (FolderEntry& e : found.value()) patched.push_back(std::move(e));
  }
  return patched;
}

}  // namespace quendral

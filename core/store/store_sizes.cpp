#include "core/store/store_sizes.h"

#include <filesystem>
#include <mutex>

#include "core/index/path_components.h"

namespace quendral {

std::uint64_t store_size_bytes(SearchStore& store) {
  auto connection = lock_store(store);
  const auto size =
      query_int(*connection, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
  return size && *size > 0 ? static_cast<std::uint64_t>(*size) : 0;
}

std::optional<FolderSummary> folder_store_summary(SearchStore& store, std::string_view folder) {
  const auto key = store_path_key(folder);
  if (!key) return std::nullopt;
  IndexedFolders listed;
  {
    std::lock_guard lock(store.folders_lock);
    if (!store.folders) return std::nullopt;
    listed = *store.folders;
  }
  const std::string* root = nullptr;
  for (const auto& r : listed.roots)
    if (path_lies_in(*key, r)) {
      root = &r;
      break;
    }
  if (root == nullptr) return std::nullopt;

  auto connection = lock_store(store);
  if (auto skipped = skipped_totals(*connection, *key))
    return FolderSummary{skipped->bytes, skipped->files, listed.time};
  // A folder inside a skipped one was never entered.
  std::filesystem::path up = std::filesystem::path(*key).parent_path();
  while (path_lies_in(up.native(), *root)) {
    if (skipped_totals(*connection, up.native())) return std::nullopt;
    if (up == up.parent_path()) break;
    up = up.parent_path();
  }
  const KeyRange range = path_range_keys(*key);
  auto files = sum_under_folder(*connection, range, "files", "size", "1");
  auto skipped = sum_under_folder(*connection, range, "skipped", "bytes", "files");
  if (!files || !skipped) return std::nullopt;
  // Nothing recorded under the folder: the walk has not met it (a folder
  // made since), or it is empty. The store cannot tell the two apart, so
  // it gives no figures rather than a false 0; an empty folder is measured
  // at once.
  if (files->second == 0 && skipped->second == 0) return std::nullopt;
  return FolderSummary{files->first + skipped->first, files->second + skipped->second, listed.time};
}

}  // namespace quendral

#pragma once
// The names the folder compare and the sync never list: kept folders of
// earlier syncs, and the temporary files of writes that were cut short.
// (The bins at the top of a disk are left out too: core/fs/bin_folders.h.)

#include <string_view>

namespace quendral {

inline bool is_sync_own_name(std::string_view name) {
  if (name.starts_with(".quendral-sync-")) return true;
  return name.starts_with(".") && name.find(".quendral-") != std::string_view::npos && name.ends_with(".tmp");
}

}  // namespace quendral

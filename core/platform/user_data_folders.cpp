/*
 * Builds the folder list from the environment and keeps one copy of it for the life of the
 * process.
 */
#include "core/platform/user_data_folders.h"

#include "core/platform/program_folders.h"

namespace quendral {

std::vector<std::filesystem::path> find_user_data_and_cache_folders() {
  std::vector<std::filesystem::path> folders;
  // On Linux the local data folder is the data folder itself.
  for (const auto& folder : {platform_cache_dir(), platform_data_dir(), platform_data_dir()})
    if (folder) folders.push_back(*folder);
  // Without a home folder these three are left out, but the two below /var still follow, so the
  // list is never empty.
  if (auto home = home_dir())
    for (const char* below : {".local/share", "Library/Caches", "AppData/Local"}) folders.push_back(*home / below);
  folders.emplace_back("/var/cache");
  folders.emplace_back("/var/lib");
  return folders;
}

const std::vector<std::filesystem::path>& user_data_and_cache_folders() {
  // Filled by the first call, even when threads race for it; later changes to the environment do
  // not show here.
  static const std::vector<std::filesystem::path> folders = find_user_data_and_cache_folders();
  return folders;
}

}  // namespace quendral

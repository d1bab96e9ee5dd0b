#pragma once
// The folders where programs keep per-user data and caches: archives below
// them belong to tools, not to the user, and are not opened for the index.

#include <filesystem>
#include <vector>

namespace quendral {

// Worked out once per process on first use and kept: the platform's
// per-user cache folder, data folder and local data folder (each when
// known), then the home folder joined with ".local/share", "Library/Caches"
// and "AppData/Local", then "/var/cache" and "/var/lib".
const std::vector<std::filesystem::path>& user_data_and_cache_folders();

// The same list worked out from the environment now.
std::vector<std::filesystem::path> find_user_data_and_cache_folders();

}  // namespace quendral

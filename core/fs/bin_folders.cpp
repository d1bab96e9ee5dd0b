#include "core/fs/bin_folders.h"

#include <sys/stat.h>

#include "core/base/trailing_slashes.h"
#include "core/platform/path_status.h"

namespace quendral {
namespace fs = std::filesystem;

BinFolders::BinFolders(const BinPlaces& places) : uid_(places.uid) {
  tops_.insert("/");
  for (const fs::path& m : places.mount_points) tops_.emplace(without_trailing_slashes(m.native()));
}

bool BinFolders::is_top(const fs::path& folder) const {
  return tops_.contains(std::string(without_trailing_slashes(folder.native())));
}

std::vector<std::string> BinFolders::names_in(const fs::path& folder) const {
  std::vector<std::string> names;
  if (!is_top(folder)) return names;
  names.push_back(".Trash-" + std::to_string(uid_));
  // The shared bin holds a folder for each user: none of it is the user's
  // own data. A ".Trash" without the sticky bit is no bin (nor used as one).
  auto st = path_status(folder / ".Trash");
  if (st && S_ISDIR(st->st_mode) && (st->st_mode & S_ISVTX) != 0) names.emplace_back(".Trash");
  return names;
}

}  // namespace quendral

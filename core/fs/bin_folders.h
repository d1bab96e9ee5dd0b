#pragma once
// The bin folders that lie at the top of a file system (".Trash-<uid>" and
// the shared ".Trash"), told apart from the user's own entries there, so
// that the folder compare and the sync never take a bin for something the
// user keeps on the disk. Only the top of a file system holds them: a
// folder of that name deeper down is an ordinary folder.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/fs/bin.h"

namespace quendral {

class BinFolders {
 public:
  // The tops of the file systems as the bin sees them (its mount points,
  // and "/"), for the user `places.uid`.
  explicit BinFolders(const BinPlaces& places);

  // Whether `folder`, a path without links, is the top of a file system.
  bool is_top(const std::filesystem::path& folder) const;

  // The names of the bin folders in `folder` (a path without links): the
  // user's ".Trash-<uid>", and ".Trash" when it is the shared one (a folder,
  // not a link, with the sticky bit); none when `folder` is no top.
  std::vector<std::string> names_in(const std::filesystem::path& folder) const;

 private:
  std::unordered_set<std::string> tops_;
  uid_t uid_ = 0;
};

}  // namespace quendral

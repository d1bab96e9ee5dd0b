#pragma once
// The information of entries in one folder, asked by their names of the
// folder held open: the kernel then looks up one name instead of every
// component of a long path, which counts when a status asks for every file
// of a large working copy. A folder that does not open is asked by full
// paths, so the answers are the same either way.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/base/owned_fd.h"

namespace quendral::vcs {

class FolderStat {
 public:
  FolderStat() = default;
  explicit FolderStat(const std::filesystem::path& folder) { open(folder); }

  void open(const std::filesystem::path& folder);
  const std::filesystem::path& folder() const { return folder_; }

  // The information of `name` (a relative path) below the folder; false
  // when there is nothing there. `follow` follows a final link.
  bool stat(const char* name, struct stat& info, bool follow) const;

 private:
  std::filesystem::path folder_;
  OwnedFd fd_;
};

}  // namespace quendral::vcs

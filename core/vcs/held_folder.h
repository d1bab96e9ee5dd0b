#pragma once
// One folder of a working copy held open while a status reads it: its
// entries' information, its files and its listing are asked by name of the
// open folder, so the kernel looks up one name instead of every component
// of a long path, which counts when a status asks for every file of a large
// working copy. A folder that does not open is asked by full paths, so the
// answers are the same either way.

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/owned_fd.h"
#include "core/base/result.h"

namespace quendral::vcs {

class HeldFolder {
 public:
  HeldFolder() = default;
  explicit HeldFolder(const std::filesystem::path& folder) { open(folder); }

  void open(const std::filesystem::path& folder);
  const std::filesystem::path& path() const { return path_; }

  // The information of `name` (a relative path) below the folder; false
  // when there is nothing there. `follow` follows a final link.
  bool stat(const char* name, struct stat& info, bool follow) const;

  // The bytes of the plain file `name` below the folder, links followed, at
  // most `cap` of them (read_kept_file).
  Result<std::optional<std::string>> read(const char* name, std::uint64_t cap) const;

  // The folder's listing, for readdir and closedir; null when it cannot be
  // read.
  DIR* list() const;

 private:
  std::filesystem::path path_;
  OwnedFd fd_;
};

}  // namespace quendral::vcs

#pragma once
// The status of a path as one value: absent when it cannot be read. Links
// are looked at themselves unless `follow` is set.

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace quendral {

inline std::optional<struct stat> path_status(const std::filesystem::path& path, bool follow = false) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
  return st;
}

}  // namespace quendral

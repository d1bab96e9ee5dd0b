#pragma once
// Under Termux, the links into the phone's shared storage in ~/storage.

#include <filesystem>
#include <string>
#include <vector>

namespace quendral {

struct StoragePlace {
  std::string name;
  std::filesystem::path path;
  bool operator==(const StoragePlace&) const = default;
};

// "shared" first, then the rest by the bytes of their names; only entries
// that are folders (links followed). Nothing outside Termux.
std::vector<StoragePlace> termux_storage_place();

}  // namespace quendral

#pragma once
// What the search store knows of a file on disk, as the walk of the indexed
// folders compares it with what it finds, keyed by the file's full path.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace quendral {

struct KnownFile {
  std::int64_t size = 0;
  std::int64_t modified = 0;  // -1: an archive to be listed again
  bool cloud = false;         // a cloud placeholder without its content
  bool seen = false;          // set by the walk on the files it meets
  bool operator==(const KnownFile&) const = default;
};

using KnownFiles = std::unordered_map<std::string, KnownFile>;

}  // namespace quendral

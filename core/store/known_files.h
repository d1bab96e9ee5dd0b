#pragma once
// What the store knows of every plain file (and history entry), read once
// per indexing pass so that the walk compares the disk with it in memory
// instead of asking the store file by file.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

struct KnownFile {
  std::int64_t size = 0;
  std::int64_t modified = 0;  // -1: an archive to be listed again
  bool cloud = false;         // a cloud placeholder without its content
  bool seen = false;          // set by the walk on the files it meets
  bool operator==(const KnownFile&) const = default;
};

using KnownFiles = std::unordered_map<std::string, KnownFile>;

// Every row of `files` that is not an archive member, under one hold of the
// store lock.
Result<KnownFiles> list_files_on_disk(SearchStore& store);

}  // namespace quendral

#pragma once
// What the store knows of every plain file (and history entry), read once
// per indexing pass so that the walk compares the disk with it in memory
// instead of asking the store file by file.

#include "core/base/result.h"
#include "core/index/known_file.h"
#include "core/store/search_store.h"

namespace quendral {

// Every row of `files` that is not an archive member, under one hold of the
// store lock.
Result<KnownFiles> list_files_on_disk(SearchStore& store);

}  // namespace quendral

#pragma once
// Opening search.db: created when missing, brought to store version 6 when
// older (every table emptied but the transcripts), never written when newer.

#include <filesystem>
#include <memory>

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

// The only store version this program reads and writes.
inline constexpr int kStoreVersion = 6;
// The passage scheme in force: stored vectors made under an older one are
// dropped and made again.
inline constexpr const char* kPassageScheme = "4";

// One attempt at opening the store at `file`: pragmas, version gate, schema,
// column migrations and the passage scheme check. A store of a newer version
// fails with "store.newer" and is left as it is; any other failure carries
// SQLite's own text ("store.database"). Retrying a locked file is the
// caller's.
Result<std::shared_ptr<SearchStore>> open_store(const std::filesystem::path& file);

}  // namespace quendral

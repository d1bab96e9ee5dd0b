#pragma once
// The digest of a file's whole content (BLAKE3, 32 bytes) that tells equal
// files of equal size apart for the duplicate search. Only a regular file is
// read, opened without waiting: a FIFO put in a document's place never holds
// the indexer. A stop is heard before every MiB read.

#include <string>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/blake3/blake3.h"

namespace quendral {

// Errors: the opening's or reading's own, and a stop (Error::stopped) when asked.
Result<Blake3Digest> file_content_hash(const std::string& path, const StopFlag& stop);

}  // namespace quendral

#pragma once
// Files that were read whole and no longer are, under a changed long-files
// rule, shrink back to what a sampled file keeps, without reading them from
// the disk again: their stored text is cut to 4 MiB and their mark of being
// read whole goes. Afterwards the store gives the freed pages back.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

inline constexpr std::size_t kSampledTextCap = 4194304;  // 4 MiB

struct TrimmedFile {
  std::int64_t id = 0;
  std::string path;
};

// Rebuilds a stored text of more than 4 MiB from its lines, up to the cap,
// as the reader would have built it for the file at `path`.
using TextCapper = std::function<std::string(std::string_view path, std::string_view text)>;

// Each file in its own transaction; the first failing statement ends it
// with that file rolled back and the files before it kept trimmed. A text
// that cannot be read stays as it is.
Status trim_formerly_whole_files(SearchStore& store, const std::vector<TrimmedFile>& files, const TextCapper& cap);

// Incremental vacuum (switching an older store to it with one VACUUM), then
// a truncating WAL checkpoint.
Status compact_store(SearchStore& store);

}  // namespace quendral

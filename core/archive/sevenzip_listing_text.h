#pragma once
// 7-Zip's technical listing ("l -slt") read into archive entries.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/places/archive_entry.h"

namespace quendral {

// The entries of a technical listing, named by the bytes 7-Zip gives (those
// its file system holds, UTF-8 or not); `cut_short`: the output reached its
// cap, so only what comes before its last blank line is read. A member
// without a time gets `fallback_time`.
std::vector<ArchiveEntry> parse_sevenzip_listing(std::string_view output, bool cut_short, std::int64_t fallback_time);

}  // namespace quendral

#pragma once
// The unversioned and ignored entries of one folder of a working copy, for
// the Subversion and CVS status readers: at most FOLDER_LISTING_LIMIT
// entries of a folder are looked at, and a folder found this way is one
// entry, never descended into.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/vcs/records.h"

namespace quendral::vcs {

inline constexpr std::size_t FOLDER_LISTING_LIMIT = 100000;

// The wildcard test of ignore patterns, byte-wise and case-sensitive: "*"
// matches any run of bytes ("/" too), "?" one byte, brackets are plain.
bool ignore_pattern_matches(std::string_view pattern, std::string_view name);

// Lists `folder` and records every entry that `versioned` does not claim
// (given its name, invalid UTF-8 replaced) as Ignored when a pattern
// matches it, else Untracked. A folder that cannot be read is passed over.
void record_unversioned_entries(WorkTreeStatus& status, const std::filesystem::path& folder,
                                const std::vector<std::string>& patterns,
                                const std::function<bool(const std::string& name)>& versioned);

}  // namespace quendral::vcs

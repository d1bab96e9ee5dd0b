#pragma once
// Copying a file or folder out of a git commit onto disk: every file below
// the path is listed once, paths that would leave the destination or name a
// ".git" folder are skipped, all contents stream through one
// `git cat-file --batch` fed by a second thread, links and executable bits
// are made again, and every file and folder written gets the commit's time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/vcs/history_location.h"

namespace quendral::vcs {

// The latest time a copy gives a file: 9999-12-31 23:59:59 UTC.
inline constexpr std::int64_t kLatestFileTime = 253402300799;

// The time a copy gives what it writes: the commit's, within 1970 to 9999.
std::int64_t copy_file_time(std::int64_t commit_time);

// Copies `location.inner` (the whole tree when empty) of `rev` in the
// repository at `location.repo_dir` to `destination`. Files written before
// an error stay; removing the destination is the caller's business.
Status git_copy_out(const HistoryLocation& location, const std::string& rev,
                    const std::filesystem::path& destination);

}  // namespace quendral::vcs

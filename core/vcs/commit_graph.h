#pragma once
// The commits of a git history list, with the parents its graph is drawn
// from, the refs that decorate them and, against the upstream, the side each
// stands on: for the checked-out branch, all branches ("@all") or the
// comparison with the upstream ("@upstream"). The log is read while git
// writes it and cut after four seconds.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/platform/process_command.h"
#include "core/vcs/guarded_pieces.h"
#include "core/vcs/history_location.h"
#include "core/vcs/records.h"

namespace quendral::vcs {

// "." when the location's base is its repository folder, else the base's
// last name.
std::string history_pathspec(const HistoryLocation& location);

// The first rows of a history, handed on while git still writes the rest,
// so that a listing shows its first screen at once: `send` is called once,
// with the first `count` rows, as soon as they are read. A history shorter
// than that is not sent ahead.
struct RowsAhead {
  std::size_t count = 0;
  std::function<void(const std::vector<CommitRow>&)> send;
};

// At most `limit` commits, newest first; `truncated` when more exist or the
// reading was cut at `time_limit`. Against the upstream without one, the
// error "history.no_upstream"; in a repository without a commit, git's
// failure.
Result<CommitList> git_commit_graph(const HistoryLocation& location, std::size_t limit,
                                    const RowsAhead* ahead = nullptr,
                                    std::chrono::milliseconds time_limit = kLogLimit);

// The same with git prepared by the caller (git_command_in_repo of the
// location's repository folder), whose filter query may have run beside
// other work.
Result<CommitList> read_commit_graph(const ProcessCommand& git, const HistoryLocation& location, std::size_t limit,
                                     const RowsAhead* ahead = nullptr,
                                     std::chrono::milliseconds time_limit = kLogLimit);

}  // namespace quendral::vcs

#pragma once
// Commit lines of git's log as commit rows: the short form of a single
// commit (id, time, author and subject separated by the byte 0x1F), the
// records of the history list, and the short form the panels show as an
// entry's last commit.

#include <optional>
#include <string_view>

#include "core/vcs/records.h"

namespace quendral::vcs {

// None when the line has no time field, no separator after it, or a time
// that is not a decimal number. The subject keeps any further separators.
std::optional<CommitRow> parse_commit_row(std::string_view line);

CommitSummary commit_summary_of(const CommitRow& row);

// One record of the log (id, time, author, parents, refs, side mark and
// subject separated by 0x1F); none without the side mark or with a time
// that is not a decimal number. Leading newlines are dropped.
std::optional<CommitRow> parse_graph_record(std::string_view record);

}  // namespace quendral::vcs

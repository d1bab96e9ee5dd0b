#pragma once
// The names under which branches and commits are listed as entries of a
// read-only place. A name cannot hold "/", so it is shown as "∕".

#include <string>
#include <string_view>

#include "core/vcs/records.h"

namespace quendral::history {

// Every "/", "\", control character (below U+0020, and U+007F to U+009F)
// replaced by "∕" (U+2215).
std::string safe_display_name(std::string_view text);

// "* " for the checked-out branch, the name, "↑n" and "↓n" when not 0, then
// " · " and the subject: "* main ↑2 · Fix the reader".
std::string branch_entry_name(const vcs::BranchRow& row);

// The id's first 7 characters, a space and the subject.
std::string commit_entry_name(const vcs::CommitRow& row);

}  // namespace quendral::history

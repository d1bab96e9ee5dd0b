#pragma once
// The names under which branches and commits are listed as entries of a
// read-only place. A name cannot hold "/", so it is shown as "∕".

#include <string>
#include <string_view>
#include <vector>

#include "core/vcs/records.h"

namespace quendral::history {

// Every "/", "\", control character (below U+0020, and U+007F to U+009F)
// replaced by "∕" (U+2215).
std::string safe_display_name(std::string_view text);

// "* " for the checked-out branch, the name, "↑n" and "↓n" when not 0, then
// " · " and the subject: "* main ↑2 · Fix the reader".
std::string branch_entry_name(const vcs::BranchRow& row);

// The id's first 7 characters (or `id_characters`), a space and the subject.
std::string commit_entry_name(const vcs::CommitRow& row, std::size_t id_characters = 7);

// The names of a list of commits, in its order: each id cut to 7
// characters, or to one more than it shares with the nearest other id of
// the list, so that two commits never look alike. CVS makes its commit ids
// of a constant, the time in seconds and a random tail, so the commits of a
// few weeks share their first 7 characters ("1006B1F8793…", "1006B1F8792…");
// there the ids are shown as far as they differ.
std::vector<std::string> commit_entry_names(const std::vector<vcs::CommitRow>& rows);

}  // namespace quendral::history

#pragma once
// Reading git's branch list and the names of the branches place: each line
// of `git for-each-ref` in the branch format, and the branch name behind a
// listed entry, whose "/" the place shows as "∕" (U+2215).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/vcs/records.h"

namespace quendral::vcs {

// How the branches place writes a "/" inside an entry name.
inline constexpr std::string_view kDivisionSlash = "\u2215";

// One line of `git for-each-ref` in the format git_branches asks for; none
// for a line that is not a branch (a remote's symbolic HEAD among them).
std::optional<BranchRow> parse_branch_line(std::string_view line);
// The count after `word` ("ahead ", "behind ") in git's tracking text
// ("ahead 3, behind 1"); 0 when there is none.
std::uint32_t track_count(std::string_view track, std::string_view word);

// The branch name at the start of a branch-list line or listed entry: the
// current-branch marks "* " dropped, cut at the first space.
std::string branch_name_of_line(std::string_view text);
// The same with every "∕" of a listed name turned back into "/".
std::string branch_name_from_label(std::string_view entry);

// The pieces of `text` between `separator`s (one piece when there is none).
std::vector<std::string_view> split_at(std::string_view text, std::string_view separator);
// Every `from` in `text` replaced by `to`.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

}  // namespace quendral::vcs

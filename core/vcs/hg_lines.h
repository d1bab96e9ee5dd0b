#pragma once
// Reading what hg prints through the Mercurial backend's templates: the
// bookmark and branch rows, commit rows, the names below a folder, the
// version line; and the texts Mercurial takes as revisions and bookmarks.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/vcs/records.h"

namespace quendral::vcs {

// The lines of a tool's output, decoded, without a trailing "\r".
std::vector<std::string> tool_output_lines(std::string_view bytes);
// Splits at 0x1F into at most `n` fields, the last keeping the rest.
std::vector<std::string_view> unit_fields(std::string_view text, std::size_t n);

// Whether `hg --version --quiet` printed a Mercurial of 5.4 or newer.
bool hg_version_text_ok(std::string_view text);
// Rows of the bookmark or branch template; `take_active` reads the second field.
std::vector<BranchRow> parse_hg_branch_rows(std::string_view text, bool take_active);
// Whether Mercurial takes the (trimmed) name for a new bookmark.
bool hg_bookmark_name_ok(std::string_view name);
// A revision as hg reads it: hexadecimal texts as "id(...)", others as given.
std::string hg_rev_arg(std::string_view rev);
// One row of the commit template.
std::optional<CommitRow> parse_hg_commit_row(std::string_view bytes);
// The first name below `prefix` in a listed path.
std::optional<std::string> entry_name_under(std::string_view prefix, std::string_view bytes);

}  // namespace quendral::vcs

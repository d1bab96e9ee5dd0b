#pragma once
// Single questions to git about revisions: the commit a name stands for,
// and whether one commit lies behind another.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral::vcs {

// The full id of the commit `rev` names (a tag gives the commit it points
// at); none on any failure.
std::optional<std::string> git_resolve_rev(const std::filesystem::path& repo, const std::string& rev);

// Whether `ancestor` lies in the history of `descendant`; false on any failure.
bool git_is_ancestor(const std::filesystem::path& repo, const std::string& ancestor, const std::string& descendant);

// Whether a revision may be put on git's command line: an empty one, or one
// beginning with "-", would be read as an option.
bool is_revision_argument(std::string_view rev);
// The refusal of a revision that is not.
Error bad_revision(std::string_view rev);

}  // namespace quendral::vcs

/*
 * Compares whole path components, so "a/@history/b" matches and "a/@history2" does not.
 */
#include "core/vcs/git_place.h"

namespace quendral::vcs {

bool is_in_git_place(const std::filesystem::path& path) {
  for (const auto& part : path) {
    const std::string& name = part.native();
    if (name == "@history" || name == "@branches" || name == "@worktrees") return true;
  }
  return false;
}

}  // namespace quendral::vcs

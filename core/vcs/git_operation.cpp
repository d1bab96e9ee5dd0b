/*
 * Looks for the marker files and folders git keeps in its git folder, and the first match in a
 * fixed order names the operation.
 */
#include "core/vcs/git_operation.h"

#include <sys/stat.h>

namespace quendral::vcs {

namespace {

bool present(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<std::string_view> git_operation_in_progress(const std::filesystem::path& git_dir) {
  if (present(git_dir / "rebase-merge")) return "rebase";
  // A mailbox being applied also uses "rebase-apply" but puts "applying" inside, so it falls
  // through to the later checks.
  if (present(git_dir / "rebase-apply") && !present(git_dir / "rebase-apply" / "applying")) return "rebase";
  if (present(git_dir / "MERGE_HEAD")) return "merge";
  if (present(git_dir / "CHERRY_PICK_HEAD")) return "cherry_pick";
  if (present(git_dir / "REVERT_HEAD")) return "revert";
  if (present(git_dir / "BISECT_LOG")) return "bisect";
  return std::nullopt;
}

}  // namespace quendral::vcs

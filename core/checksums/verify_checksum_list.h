#pragma once
// Checking the files a checksum list names. Every name is followed from
// the list's own folder one component at a time, without following any
// link: a name with "..", one that begins at the root, or one of nothing
// but ".", is refused unread, and a link anywhere on the way is not
// followed. One bad entry
// never ends the check.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/checksums/progress.h"
#include "core/fs/checksum_list.h"

namespace quendral {

// One row of a check, in list order.
struct CheckedEntry {
  std::string name;                          // as the list gives it
  std::optional<std::filesystem::path> path;  // where it leads; none when refused
  CheckOutcome outcome;
};

struct ListCheck {
  std::vector<CheckedEntry> rows;
  bool stopped = false;  // a stop ended the check before the last entry
  std::filesystem::path list;
};

// Checks the list file `list`. Fails only when the list (or its folder)
// cannot be read; a stop ends the check at once, with the rows finished
// so far (the file being read gets none).
Result<ListCheck> verify_checksum_list(const std::filesystem::path& list, const StopFlag& stop,
                                       const ProgressSink& progress);

}  // namespace quendral

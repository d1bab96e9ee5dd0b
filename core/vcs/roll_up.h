#pragma once
// Entering a path into a work tree's status, with the roll-up every backend
// shares: each folder between the path and the top of the work tree shows
// the largest state of what lies below it.

#include <string_view>

#include "core/vcs/records.h"

namespace quendral::vcs {

// Sets `paths`[root joined with `relative`] to `entry` (leading and
// trailing "/" of `relative` dropped), replacing an earlier entry; a path of
// nothing but "/" names the top, which gets no entry. With `roll_up`, every
// folder strictly between it and the root then gets an entry too, or keeps
// the larger state and ORs in the staged flag.
void enter_path(WorkTreeStatus& status, std::string_view relative, PathState entry, bool roll_up);

}  // namespace quendral::vcs

#pragma once
// Entering one path of a working copy into a status: its counter, its own
// state, and the folders between it and the root raised to at least that
// state. Used by the Subversion and CVS status readers.

#include <filesystem>

#include "core/vcs/records.h"

namespace quendral::vcs {

void record_path_state(WorkTreeStatus& status, std::filesystem::path path, PathStateKind state);

}  // namespace quendral::vcs

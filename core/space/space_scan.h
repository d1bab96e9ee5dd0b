#pragma once
// The disk-space measurement of one folder: every entry below it walked on
// the space pool, sizes and file counts added up per folder. One disk only:
// a folder on another file system is shown, not entered; the kernel's
// folders (/proc, /sys, /dev, /run) and ZFS snapshot folders are shown
// empty; no link below the folder is followed and no file is read.

#include <optional>
#include <string>

#include "core/space/space_tree.h"

namespace quendral {

// Measures `folder` (a link to a folder measures the folder), counting
// into `progress` as it goes. None when `progress.stop` was set during the
// walk: never a partial tree. A folder that cannot be read, or a path that
// is not a folder, gives a tree of its one empty root.
std::optional<SpaceTree> measure_space(const std::string& folder, SpaceProgress& progress);

}  // namespace quendral

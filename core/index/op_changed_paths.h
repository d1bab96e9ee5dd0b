#pragma once
// The paths a file operation touches, from which the commands find the
// panels to list again when it starts and when its results arrive.

#include <string>
#include <vector>

#include "core/fs/file_op_kind.h"

namespace quendral {

// The items themselves for Move, Trash, Delete and Create; then, with a
// destination, the archive being written for Pack, or the destination
// joined with "new" (a path inside the destination folder) for every other
// kind.
std::vector<std::string> op_changed_paths(FileOpKind kind, const std::vector<std::string>& items,
                                          const std::string& destination);

}  // namespace quendral

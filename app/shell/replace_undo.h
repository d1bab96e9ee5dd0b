#pragma once
// Taking back one file of a replace in files: its backup copy written back
// over the file, only while the file is still what the replace wrote.

#include <optional>

#include "core/base/message.h"
#include "core/fs/undo_entry.h"

namespace quendral {

// Restores `item` (kind replace) from its backup copy and removes the copy.
// The backup must be a regular file of the user with one name, in a folder
// of the user closed to everybody else; the file must lie in the folder the
// replace wrote it in, be the very file it wrote and hold the bytes it
// wrote. Nothing, or the problem text ("path: why").
std::optional<Message> undo_replace_item(const UndoItem& item);

}  // namespace quendral

#pragma once
// Taking back one file of a replace in files: its backup copy written back
// over the file, only while the file is still what the replace wrote.

#include <optional>

#include "core/base/message.h"
#include "core/fs/undo_entry.h"

namespace quendral {

// What became of one file of a replace's undo.
struct ReplaceItemUndone {
  std::optional<Message> problem;  // none: the file has its old bytes again
  // The file was left as it is while its backup copy is sound: the copy
  // stays where it is, named by the problem, and must not be removed.
  bool copy_kept = false;
};

// Restores `item` (kind replace) from its backup copy and removes the copy.
// The backup must be a regular file of the user with one name, in a folder
// of the user closed to everybody else; the file must lie in the folder the
// replace wrote it in, be the very file it wrote and hold the bytes it
// wrote. A file left as it is keeps its copy, and its problem text ("path:
// why") says where the copy is.
ReplaceItemUndone undo_replace_item(const UndoItem& item);

}  // namespace quendral

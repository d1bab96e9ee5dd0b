#pragma once
// Taking back a sync from the record its run left: the kept folder brought
// back from the bin, what the run made removed while it is still as the run
// left it, and what the run moved aside put back under its old names,
// never over anything. Every entry is reached through pinned folders.

#include <vector>

#include "core/base/message.h"
#include "core/fs/undo_entry.h"

namespace quendral {

// Whether the bin gives back what went into it: not inside a Flatpak
// sandbox, whose bin is the desktop's own.
enum class BinGivesBack : bool { No, Yes };

// The problems met, one "path: why" line each; empty when all went back.
// A kept folder in a bin that gives nothing back ends the undo before
// anything is touched.
std::vector<Message> undo_sync(const SyncUndoRecord& record, BinGivesBack bin = BinGivesBack::Yes);

}  // namespace quendral

#pragma once
// The thread body that takes back one finished operation. Every item is
// checked before it is touched; what fails a check is left as it is with a
// problem text, and the job goes on with the next item. It cannot be
// stopped (but for giving items back from the bin) and asks nothing. It reports through the file-operation events:
// a Progress before each item of an item-by-item undo, then one UndoDone.

#include <filesystem>
#include <string>

#include "app/shell/file_op_events.h"
#include "core/base/channel.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/fs/pinned_dir.h"
#include "core/fs/undo_entry.h"

namespace quendral {

// Runs the undo of `entry` on the calling thread. `stop`, when given, is
// installed for the run: taking items back from the bin ends between items
// once it is set, and the items still in the bin come back as an entry of
// their own.
void undo_job(UndoEntry entry, Sender<FileOpEvent> sender, std::optional<StopFlag> stop = std::nullopt);

// The parent folder of a recorded path opened again, without following a
// link in its last component, and refused ("pinned.changed") unless it is
// still the folder with device `dev` and inode `ino`.
Result<PinnedStart> repin_parent_dir(const std::filesystem::path& path, std::uint64_t dev, std::uint64_t ino);

}  // namespace quendral

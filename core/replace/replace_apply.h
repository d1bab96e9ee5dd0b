#pragma once
// The second pass of replace in many files: the ticked changes written into
// files that are still, byte for byte, what the plan read. Each file is
// kept first in this apply's backup folder, then its new bytes are renamed
// into place through its pinned folder; one undo entry lists them all. A
// file that cannot be handled safely is left as it is and named.

#include <cstdint>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/fs/undo_entry.h"
#include "core/replace/replace_plan.h"

namespace quendral {

// The changes of one planned file the user left ticked: every planned
// change but the ordinals in `unticked`.
struct FileTicks {
  std::vector<std::uint64_t> unticked;
  std::uint64_t file = 0;  // index into the plan's files
};

// One apply keeps at most this many bytes in backups.
inline constexpr std::uint64_t kReplaceBackupMax = 256ull << 20;

struct ApplyOutcome {
  std::vector<Message> failures;  // "path: why", in walk order, then the files not met
  UndoEntry undo;                 // kind replace, one item per file written
  std::uint64_t replaced = 0;
  std::uint64_t written = 0;
};

// Writes the ticked changes of `plan`: the matcher's refusal, or what was done.
Result<ApplyOutcome> apply_replace(const ReplacePlan& plan, const std::vector<FileTicks>& ticks, const StopFlag& stop,
                                   ReplaceProgress& progress);

}  // namespace quendral

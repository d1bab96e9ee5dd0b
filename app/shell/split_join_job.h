#pragma once
// The thread bodies of splitting a file into numbered parts with the
// checksum of the whole beside them, and of joining the parts again. They
// share the channel and the events of the checksum job: progress, then
// exactly one SplitDone or JoinDone.

#include <cstdint>
#include <filesystem>

#include "app/shell/checksum_events.h"
#include "core/base/channel.h"
#include "core/base/stop.h"

namespace quendral {

// Splits `path` into parts of `part_size` bytes.
void split_file_job(Sender<ChecksumEvent> events, std::filesystem::path path, std::uint64_t part_size,
                    StopFlag stop);

// Joins the split whose first part is `first_part`; with `replace` a file
// of the joined name is replaced at the end.
void join_parts_job(Sender<ChecksumEvent> events, std::filesystem::path first_part, bool replace, StopFlag stop);

}  // namespace quendral

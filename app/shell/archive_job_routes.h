#pragma once
// The unpack and pack routes of the file-operation job.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/file_op_events.h"
#include "core/base/result.h"
#include "core/fs/undo_entry.h"
#include "core/places/members_left_out.h"

namespace quendral {

// Unpacks archive `item` into a new folder of its own inside `dest`; the
// members it did not write are added to `left_out`.
Status extract_route(const std::filesystem::path& item, const std::filesystem::path& dest,
                     const std::optional<std::string>& password, UndoEntry& entry, MembersLeftOut& left_out);

// What the pack route ends the job with.
struct PackOutcome {
  std::vector<FileOpFailure> failures;
  bool stopped = false;  // the stop text goes with it
};

// Packs every item into the new archive `dest`.
PackOutcome pack_route(const std::vector<std::filesystem::path>& items, const std::filesystem::path& dest,
                       const std::optional<std::string>& password, UndoEntry& entry);

}  // namespace quendral

#pragma once
// Unpacking archives of the tar family beneath one folder, entry by entry,
// through the folder's descriptor: nothing is ever written outside it.
//
// Regular files, sparse files and hard links are written at once; folder
// entries are applied at the end, deepest first, so their times and modes
// survive the files written into them. Symbolic links, devices and fifos are
// skipped. An entry whose path is absolute, holds "..", or whose hard-link
// target would lie outside the folder is not written. Parents are made as
// needed and are never reached through a link.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/places/members_left_out.h"

namespace quendral {

enum class ArchiveKind;

// Unpacks `archive` beneath the existing folder `root`. Reads check the
// thread's stop flag; a stop ends with the `Stopped` error, and a file cut
// short by it is removed. Modes are the members' own less the process's
// umask (set-id and sticky bits never come along). The members left out
// are counted in `left_out` when given.
Status extract_tar(const std::filesystem::path& archive, ArchiveKind kind, const std::filesystem::path& root,
                   MembersLeftOut* left_out = nullptr);


}  // namespace quendral

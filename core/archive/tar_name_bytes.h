#pragma once
// The names members of a tar come out under. A tar holds a name as the
// bytes its maker's file system gave it; one that is no UTF-8 is listed
// with one U+FFFD for each broken sequence (or under its bytes where
// another name of its folder would list alike: names_listed_apart.h), and
// found by that listed name, but comes out under its stored bytes, as tar
// writes it. The listed name has the same pieces between its slashes as
// the stored one: a broken sequence never takes in a "/".

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/names_listed_apart.h"
#include "core/base/result.h"
#include "core/places/archive_entry.h"
#include "core/places/archive_suffixes.h"

namespace quendral {

// The name each of `members` (listed names) of the tar `archive` comes out
// under by itself: the last piece of its stored name, or of the stored name
// of the first member below it (a folder the tar holds no member of its own
// for); the last listed piece where none is found. The archive is read only
// when a listed name holds a U+FFFD.
Result<std::vector<std::string>> tar_member_file_names(const std::filesystem::path& archive, ArchiveKind kind,
                                                       const std::vector<std::string>& members);

// The members of the tar `archive` whose tidied stored names are no UTF-8,
// named by those bytes (a folder's without its "/"). Reads the archive.
Result<std::vector<ArchiveEntry>> tar_members_not_utf8(const std::filesystem::path& archive, ArchiveKind kind);

}  // namespace quendral

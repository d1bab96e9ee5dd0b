#pragma once
// The names members of a 7z come out under. A 7z holds the bytes 7-Zip
// unpacks a name as (sevenz_name_bytes.h); one that is no UTF-8 is listed
// with one U+FFFD for each broken sequence (or under its bytes where
// another name of its folder would list alike: names_listed_apart.h), and
// found by that listed name, but comes out under its stored bytes, as
// 7-Zip writes it.

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/places/archive_entry.h"

namespace quendral {

// The name each of `members` (listed names) of the 7z `archive` comes out
// under by itself: the last piece of its stored name, or of the stored name
// of the first member below it (a folder the 7z holds no member of its own
// for); the last listed piece where none is found. The list of contents is
// read only when a listed name holds a U+FFFD.
Result<std::vector<std::string>> sevenz_member_file_names(const std::filesystem::path& archive,
                                                          const std::vector<std::string>& members);

// The members of the 7z `archive` whose stored names are no UTF-8, named
// by those bytes. Reads the list of contents.
Result<std::vector<ArchiveEntry>> sevenz_members_not_utf8(const std::filesystem::path& archive);

}  // namespace quendral

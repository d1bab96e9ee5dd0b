#pragma once
// The names members of a zip come out under. A name that is no UTF-8,
// written on Unix, holds the bytes of the maker's file name: the listing
// shows it read as code page 437, but it comes out under those bytes, as
// unzip writes it there: less the control bytes, DEL and 0xFF, which unzip
// leaves out of a name. A piece keeps its listed name when those bytes
// leave it empty, "." or "..". Names from other systems, and UTF-8 names,
// come out as listed.

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/places/archive_entry.h"
#include "core/zip/zip_directory.h"

namespace quendral {

// Gives `parts`, the last pieces of the member's listed name (those below
// the destination), the bytes of their pieces of the stored name.
void use_stored_name_bytes(const ZipMember& member, std::vector<std::string>& parts);

// The name each of `members` (listed names, a folder's without its "/")
// comes out under by itself: the last piece of its name by the rule above;
// as listed for a member the zip holds nothing at or below.
Result<std::vector<std::string>> zip_member_file_names(const std::filesystem::path& zip,
                                                       const std::vector<std::string>& members);

// The members of the zip whose stored names are no UTF-8, named by those
// bytes (a folder's without its "/"), for any system that made them.
Result<std::vector<ArchiveEntry>> zip_members_not_utf8(const std::filesystem::path& zip);

}  // namespace quendral

#pragma once
// The members of an archive as entries of the name index: listed once, then
// taken over from the previous index for as long as the archive's size and
// time stay the same.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/hook.h"
#include "core/places/archive_entry.h"
#include "core/index/name_index.h"

namespace quendral {

// Lists an archive (its path and size) for the index: the members, or none
// when it cannot or may not be listed.
using IndexArchiveListing = std::optional<std::vector<ArchiveEntry>>(const std::string& path, std::uint64_t size);
using IndexArchiveLister = std::function<IndexArchiveListing>;

// The hook "index.archive_lister": the archive readers (core/archive, above
// this folder) list the members. While it is unset an archive gets its
// stamp and no members.
extern Hook<IndexArchiveListing> index_archive_lister_hook;

// Whether a file name ends in one of the archive suffixes whose members the
// index lists (".zip", ".tar.gz" ...), compared without regard to ASCII case.
bool has_index_archive_suffix(std::string_view name);

// The archive's size and modification time (links followed); none when it
// cannot be examined or is dated before 1970.
std::optional<ArchiveStamp> archive_stamp_of(const std::string& path);

// Stamps `node` with the archive's size and time (links followed) and gives
// it the members, copied from `previous` when that holds the archive with
// the same stamp. A file that cannot be examined, or dated before 1970,
// stays a plain file.
void archive_members_for_index(const std::string& path, IndexNode& node, const NameIndex* previous);

// The members' paths ("/" between components) as a tree below one node:
// components equal under one parent are one node, every component but the
// last is a folder, children in the order first met.
std::vector<IndexNode> member_tree(const std::vector<ArchiveEntry>& members);

}  // namespace quendral

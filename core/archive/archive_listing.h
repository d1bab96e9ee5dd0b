#pragma once
// The members of an archive file of any kind this program reads, in the
// archive's own order: tar (compressed ones through their listing cache and
// leaving it and a seek file after a complete listing), zip and mailboxes.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/places/archive_entry.h"

namespace quendral {

inline constexpr std::size_t kNoListingLimit = std::numeric_limits<std::size_t>::max();

Result<std::vector<ArchiveEntry>> list_archive_members(const std::filesystem::path& archive,
                                                       const std::optional<std::string>& password, std::size_t limit);
// The same without the members whose paths are not plain (see below).
Result<std::vector<ArchiveEntry>> list_plain_archive_members(const std::filesystem::path& archive,
                                                             const std::optional<std::string>& password,
                                                             std::size_t limit);

// At most 64 pieces, none empty, "." or "..".
bool is_plain_member_path(std::string_view path);

// The members of a tar stream of any compression (the fuzz target's road
// into the tar reader).
class ByteStream;
struct Listed;
Result<std::vector<Listed>> list_tar_stream(ByteStream& stream, std::size_t limit, bool& complete);

}  // namespace quendral

#pragma once
// Unpacking members of an archive of any kind this program reads into the
// file system: one member (a file or a folder) to a path of its own, or the
// whole archive below a folder. The road is chosen by the archive's kind;
// every road places members below the destination only and writes them as
// new files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/archive/extraction_call.h"

namespace quendral {

// Unpacks `member` (empty: every member) to `destination`. Sets the call's
// `member_found` and `password_used`.
Status extract_archive_entries(const std::filesystem::path& archive, ExtractionCall& call);
ExtractionCall extraction_call(std::string member, std::filesystem::path destination,
                               std::optional<std::string> password, std::uint64_t budget, bool moving);

// One member (or with an empty name the whole archive) to `destination`,
// which must not exist yet: a member the archive does not hold fails with
// "{name} is not in {archive}", a password that was needed is remembered,
// and a failure clears the destination away (except what a stopped copy
// wrote).
Status extract_members_to(const std::filesystem::path& archive, const std::string& member,
                          const std::filesystem::path& destination, const std::optional<std::string>& password,
                          std::uint64_t budget, bool moving);

}  // namespace quendral

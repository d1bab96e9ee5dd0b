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
#include <string_view>
#include <vector>

#include "core/archive/extraction_call.h"
#include "core/places/member_copy.h"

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
// wrote). A member that is a link and does not come out (a hard link
// without the member it names, a link that points outside) fails with
// member_is_link.
Status extract_members_to(const std::filesystem::path& archive, const std::string& member,
                          const std::filesystem::path& destination, const std::optional<std::string>& password,
                          std::uint64_t budget, bool moving);

// "{name} is a link to {target}, with no contents of its own".
Error member_is_link(std::string_view name, std::string_view target);

// Several members, each to its own target (which must not exist yet), in
// one pass over the archive where its kind allows it (zip, 7z, tar and the
// compressed tars; the others one member after the other): one answer for
// each in their order, as `extract_members_to` gives it; none for a member
// a stop left unreached, while what a stopped pass wrote stays. A pass that
// fails clears its targets away and goes once more member by member, so
// that each member gets its own answer; a password that is needed is the
// answer of every member. A copy that came out as one file the pass made
// gets that file's `made`. Several members of a zip whose entries share
// packed bytes are all refused before anything is written, as its whole is.
std::vector<std::optional<Status>> extract_member_copies(const std::filesystem::path& archive,
                                                         std::vector<MemberCopy>& copies,
                                                         const std::optional<std::string>& password);

}  // namespace quendral

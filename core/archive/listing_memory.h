#pragma once
// The listings of the last four archives, shared by the panels, the file
// operations and the nested archives; the passwords typed for archives,
// kept in memory only; and the listing of archives for the search index.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/archive/names_listed_apart.h"
#include "core/base/result.h"
#include "core/places/archive_entry.h"

namespace quendral {

using SharedListing = std::shared_ptr<const std::vector<ArchiveEntry>>;

Result<SharedListing> archive_entries_cached(const std::filesystem::path& archive);
void forget_cached_listing(const std::filesystem::path& archive);
// How the stored names of `archive` are listed and selected
// (names_listed_apart.h), from its listing; names listed with U+FFFD for
// what is broken when it cannot be listed.
ListedNames listed_names_of(const std::filesystem::path& archive);

// The password to try on `archive`: the one typed for the operation at hand
// when there is one (a kept one may be one that no longer opens it), else the
// one kept for the archive, else none.
std::optional<std::string> archive_password_for(const std::filesystem::path& archive,
                                                const std::optional<std::string>& typed);
// Kept for the rest of the run; the callers keep only a password that opened
// the archive (or one about to be tried by a listing, which drops it again
// when the archive refuses it).
void remember_archive_password(const std::filesystem::path& archive, const std::string& password);
void forget_archive_password(const std::filesystem::path& archive);

// At most 50,000 members; none for archives the index leaves alone.
std::optional<std::vector<ArchiveEntry>> list_archive_for_index(const std::filesystem::path& archive,
                                                                std::uint64_t size);

// Where a member path runs on into an archive inside the archive: the
// length of the member path that names it, or none.
Result<std::optional<std::size_t>> locate_in_archive(const std::filesystem::path& archive, const std::string& member,
                                                     bool whole_path);
bool is_nested_archive_path(const std::filesystem::path& path);

}  // namespace quendral

#pragma once
// Archives inside archives, read through private copies: a member path that
// runs through such archives is turned, level by level, into an archive file
// on disk and a member path inside it. Copies are kept (8 at most, 2 GiB
// together, the least recently used going first with every copy made from
// inside it) and found again while their archive is unchanged. Also the copy
// of one member to a private place for viewing it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/places/archive_entry.h"

namespace quendral {

inline constexpr unsigned kNestedDepthLimit = 8;
inline constexpr std::size_t kNestedCopiesKept = 8;
inline constexpr std::uint64_t kNestedCopiesBytes = 2'147'483'648ull;
inline constexpr std::uint64_t kNestedCopyBudget = 536'870'912ull;
inline constexpr std::uint64_t kPeekBudget = 268'435'456ull;

// With `whole_path`, a member path that ends at a nested archive opens it
// (the answer's member path is then empty).
Result<ArchivePath> resolve_nested_archive_path(const std::filesystem::path& archive, const std::string& member,
                                                bool whole_path);
// The private copy of `member` of `archive`, made now or reused.
Result<std::filesystem::path> nested_archive_copy(const std::filesystem::path& archive, const std::string& member);
// A fresh copy of the member a path through an archive names, in the peek
// folder (replacing the previous one). `typed`, a password typed for it, is
// tried on the innermost archive and kept once it opens the member. Under
// the thread's stop flag: a stopped copy leaves the folder as it found it,
// when the stop came before it began, or as the unpacking left it.
Result<std::filesystem::path> extract_member_to_peek(const std::filesystem::path& path,
                                                     const std::optional<std::string>& typed = std::nullopt);
// The path through an archive that the peek copy `copy` was made from,
// while it is the copy of that member; none for any other file.
std::optional<std::filesystem::path> peek_copy_origin(const std::filesystem::path& copy);

// The copies kept now (for the tests and the exit clean-up).
std::size_t nested_copies_kept();
// Forgets every copy and removes the process's "nested" folder.
void remove_nested_copies();

}  // namespace quendral

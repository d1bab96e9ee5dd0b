#pragma once
// Brings the store's `files` rows in line with what a walk of the indexed
// folders found, in one transaction: everything under a vanished path is
// forgotten in every table, new and changed files are queued again for the
// reading and meaning passes (an existing path keeps its id), changed
// archives get member rows of their own, and the folders the text index
// does not enter are recorded with their sizes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/index/scan_folders.h"
#include "core/store/search_store.h"

namespace quendral {

// A file inside an archive: the archive's path joined with the member path.
struct MemberFile {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const MemberFile&) const = default;
};

struct ArchiveMembers {
  std::string archive;
  std::vector<MemberFile> members;
  bool operator==(const ArchiveMembers&) const = default;
};

// The ids of the files whose text, passages or rows were dropped.
using TouchedFiles = std::vector<std::int64_t>;

// One entry per changed file whose name ends in an archive suffix: its
// members by the archive listing for the index, or none when `archive_roots`
// is absent, when a build or cache folder holds it inside one of the roots,
// or when it cannot be listed. Reads archives: call it without the lock.
std::vector<ArchiveMembers> archive_members_of_changed(const std::vector<FoundFile>& changed,
                                                       const std::optional<std::vector<std::string>>& archive_roots);

// Drops a file's text, passages and positions; with `whole` also its set-
// aside passages and its row. The caller holds the lock and a transaction.
Status delete_file_rows(TouchedFiles& touched, StoreConnection& connection, std::int64_t id, bool whole);

// The whole reconcile; on any error nothing of it stays. Gives the ids of
// the files it touched, which the commit hands on.
Result<TouchedFiles> reconcile_folder(SearchStore& store, const std::vector<std::string>& vanished,
                                      const std::vector<FoundFile>& changed, const std::vector<SkippedFolder>& skipped,
                                      bool clear_skipped, const std::optional<std::vector<std::string>>& archive_roots);

// Records `seconds` as the time of the last walk when the indexed folders
// are known; else nothing.
void mark_walk_time(SearchStore& store, std::uint64_t seconds);

}  // namespace quendral

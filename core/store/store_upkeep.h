#pragma once
// The upkeep of an indexing pass: files dated ahead of the clock that stayed
// unchanged are marked settled, content hashes of changed or vanished files
// (and of ZFS snapshots) go, set-aside vectors whose file is gone go, failed
// embeddings are queued again, and the stored paths the walk did not meet
// are picked out unless an offline root holds them.

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/index/known_file.h"
#include "core/index/scan_folders.h"
#include "core/store/search_store.h"

namespace quendral {

// settled = modified for every listed file whose stored time is still the
// one the walk saw. An empty list touches nothing.
Status mark_settled(SearchStore& store, const std::vector<DatedAheadFile>& files);

// Hash rows whose file is gone, unreadable, changed in size or time, or lies
// in a ZFS snapshot. The disk is looked at without the store lock, and only
// for the files the pass's walk did not meet: a file `met` (the files listed
// before the walk) holds as seen is taken at the size and time it holds,
// which for the `changed` ones must be those the walk found. While every
// hash row is known to stand beside a file row of its path, size and time,
// only the rows of files the walk did not meet or found changed are read.
Status prune_hashes(SearchStore& store, const KnownFiles* met = nullptr, const std::vector<FoundFile>& changed = {});

// Marks the store when every hash row has a file row of its path, size and
// time, in one transaction with the check; a failure only leaves it
// unmarked. Any later change of a file row or a written hash row takes the
// mark away again.
void mark_hashes_matching(SearchStore& store);

// Set-aside vectors (negative file ids) whose file row is gone.
Status delete_orphan_chunks(SearchStore& store);

// Failed embeddings, and partial ones a day old, go back to the meaning pass.
Status retry_failed_embeddings(SearchStore& store, std::uint64_t now);

// The known paths the walk did not see, history entries left out, that lie
// strictly under none of the withheld folders' ranges.
std::vector<std::string> paths_outside_roots(const KnownFiles& known, const std::vector<KeyRange>& withheld);

// The path lies in a ZFS snapshot area: some ".zfs" component of it (or the
// path itself) holds a "snapshot" folder.
bool in_zfs_snapshot(const std::string& path);

}  // namespace quendral

#pragma once
// The walk the plan and the apply share, so that both meet the same
// entries in the same order: chosen items in the order given, then depth
// first in name order, never through a link, and the reading of one
// candidate file with its refusals.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/fs/entry_identity.h"
#include "core/fs/pinned_dir.h"

namespace quendral {

// A folder that was read, and the one it lies in.
struct ReplaceFolderTrail {
  EntryIdentity id;
  std::filesystem::path path;
  std::string prefix;  // its path with a separator at the end: with a name, the path of an entry in it
  std::shared_ptr<const ReplaceFolderTrail> parent;
};

// An entry of the walk: a chosen item by the path it was given, anything
// below one by its name in the folder of `trail`. Its path is made only
// when asked for: most entries are met, read and left with no path made.
struct ReplaceWalkEntry {
  std::filesystem::path item;  // a chosen item; empty below one
  std::optional<PinnedDir> dir;  // none yet for a chosen item
  std::string name;
  std::uint32_t depth = 0;
  std::shared_ptr<const ReplaceFolderTrail> trail;  // the folder it lies in; none for a chosen item
  // Its folder's listing called it a regular file: it is looked at only
  // once it is open, through its descriptor, and never by its name.
  bool listed_file = false;

  std::filesystem::path path() const;
  // The text of path(), put into `out`.
  void path_text(std::string& out) const;
};

// The chosen items, the first on top.
std::vector<ReplaceWalkEntry> replace_walk_stack(const std::vector<std::filesystem::path>& items);

// Gives a chosen item its pinned parent folder and name.
Status pin_walk_entry(ReplaceWalkEntry& entry);

// Whether a walk passes over the folder entry silently: version-control
// folders and the program's own work (backups, temporary files, a sync's
// kept folders).
bool replace_walk_skips(const ReplaceWalkEntry& entry, EntryKind kind);

// Opens the file the walk met: through the facts it looked at (`looked`),
// or, for a file its folder listed as one (`looked` null), by its name
// alone with the descriptor's own facts.
Result<OpenedEntry> open_walk_file(const ReplaceWalkEntry& entry, const EntryFacts* looked);

// Reads the folder `entry` (with identity `id`) and puts its entries on
// the stack so that they come off in name order.
Status push_folder_entries(std::vector<ReplaceWalkEntry>& stack, const ReplaceWalkEntry& entry,
                           const EntryIdentity& id);

struct ReplaceCandidate {
  std::string bytes;
  EntryFacts facts;  // of the opened file
  PinnedFd fd;       // still open, for the apply's backup
};

// The bytes of the opened file when it may be changed: no other names, no
// setuid or setgid, the user's own, at most 16 MiB, no flags but nodump,
// archive and hidden, no ACL or extended attributes. A refusal is an error
// whose message says why.
Result<ReplaceCandidate> read_replace_candidate(OpenedEntry opened);

}  // namespace quendral

#pragma once
// Listing a read-only place: a history, a commit's tree, branches,
// worktrees, a folder's ZFS snapshots, a package's files, and the plain
// folders around them (a folder inside a ZFS snapshot among them). Every
// listing starts with a ".." entry that leads back out of the place; the
// other entries come in the order their source gives them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/history/mount_table.h"
#include "core/places/read_folder.h"

namespace quendral::history {

struct PlaceListing {
  std::vector<FolderEntry> entries;  // ".." first, except at the root
  std::optional<std::filesystem::path> archive;  // a folder inside an archive: the archive
  bool locked = false;  // a member below the listed archive folder needs a password
  // For a snapshot list, the bytes each entry's snapshot refers to (0 for
  // ".."); empty for every other place.
  std::vector<std::uint64_t> referenced;
};

// How a place is listed.
struct ListingRequest {
  bool show_hidden = false;
  // Renders the words that go into entry names (the labels of worktrees:
  // "bare", "clean", "detached at …"); the terminal program passes its
  // catalog.
  std::function<std::string(const Message&)> words;
  // The first entries of a long history, sent while the rest is read: after
  // `ahead_count` commits, once.
  std::size_t ahead_count = 0;
  std::function<void(std::vector<FolderEntry>)> ahead;
  // The table of mounts that tells which folders lie on ZFS.
  std::filesystem::path mount_table = kKernelMountTable;
};

// The entries shown for `path`, or the error that ends the listing.
Result<PlaceListing> list_read_only_place(const std::filesystem::path& path, const ListingRequest& request);

// Removes hidden entries unless `show_hidden`; ".." always stays.
void drop_hidden_entries(PlaceListing& listing, bool show_hidden);

}  // namespace quendral::history

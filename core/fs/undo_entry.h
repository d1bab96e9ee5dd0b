#pragma once
// What a file operation leaves so that it can be taken back: one entry per
// operation, one item per thing it changed, and the state each thing was
// left in, so that an undo can tell whether it was touched since.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/fs/entry_identity.h"
#include "core/fs/file_op_kind.h"

namespace quendral {

enum class UndoKind : std::uint8_t {
  Copy = 0,
  Move = 1,
  Rename = 2,
  Mkdir = 3,
  Trash = 4,
  Pack = 5,
  Extract = 6,
  Replace = 7,
  Attrs = 8,
  Sync = 9,
};

// Total size, entry count and newest modification time of a path. The
// nanoseconds double as a marker: -1 no valid time, -2 the path is missing.
struct PathState {
  std::uint64_t size = 0;
  std::uint64_t count = 0;
  std::int64_t mtime_sec = 0;
  std::int32_t mtime_nsec = -2;
  bool missing() const { return mtime_nsec == -2; }
  bool operator==(const PathState&) const = default;
};

// Replace and attributes items: the folder that holds the entry and the
// entry itself as the operation left them.
struct UndoPinnedRecord {
  std::uint64_t dir_dev = 0;
  std::uint64_t dir_ino = 0;
  std::uint64_t reserved = 0;  // always 0
  EntryIdentity entry;
  std::optional<std::string> digest;  // replace: of the content after it
};

// Times and permission bits (mode & 07777) of one entry.
struct AttrValues {
  EntryTime mtime;
  EntryTime atime;
  std::uint32_t perm = 0;
  bool operator==(const AttrValues&) const = default;
};

// What an attributes change found and what it set.
struct UndoAttrRecord {
  AttrValues before;
  AttrValues after;
};

struct UndoItem {
  std::optional<PathState> state;  // of `to`, right after the operation
  std::filesystem::path from;
  std::filesystem::path to;
  std::optional<UndoPinnedRecord> pinned = std::nullopt;
  std::optional<UndoAttrRecord> attrs = std::nullopt;
};

struct FolderIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool operator==(const FolderIdentity&) const = default;
};

// What a sync did, so that it can be taken back. Relative paths are lists of
// name components below the target root (the root itself is the empty list).
struct SyncUndoRecord {
  using RelPath = std::vector<std::string>;
  struct KeptFolder {
    std::string name;  // in the target root
    EntryFacts facts;  // right after it was made
  };
  struct Created {
    RelPath path;
    EntryFacts facts;
  };
  struct Moved {
    RelPath path;           // where it stood
    std::string kept_name;  // its name inside the kept folder
    EntryFacts facts;       // as planned
  };
  std::filesystem::path root;                        // the target root
  std::map<RelPath, EntryFacts> target_folders;      // planned and made folders
  std::optional<KeptFolder> kept_folder;
  std::optional<std::filesystem::path> in_bin;       // the kept folder's info file in the bin
  std::vector<Created> created;                      // in the order made
  std::vector<Moved> moved;                          // in the order moved
};

struct UndoEntry {
  std::vector<UndoItem> items;
  // Folders a failed move made; an undo removes each if empty, last first.
  std::vector<std::filesystem::path> extra_folders;
  // Seconds since the epoch when the operation began, less one.
  std::uint64_t started = 0;
  std::optional<SyncUndoRecord> sync;
  UndoKind kind = UndoKind::Copy;
};

// The state of `path` (links never followed); with `whole_tree` a folder's
// state covers everything below it, and one missing child makes it missing.
PathState path_state(const std::filesystem::path& path, bool whole_tree);

// Adds (from, to) with the state of `to`: over the whole tree for copy, pack
// and extract, of the entry alone otherwise, none for the bin. Nothing is
// added when `to` is missing, the bin excepted.
void record_undo_item(UndoEntry& entry, const std::filesystem::path& from, const std::filesystem::path& to);

// The kind of entry a file-operation job of `kind` leaves.
UndoKind undo_kind_for(FileOpKind kind);

// The present time in whole seconds, less one; the largest value when the
// clock reads earlier than the epoch.
std::uint64_t undo_start_time();

}  // namespace quendral

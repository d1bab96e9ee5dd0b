#pragma once
// The copy engine: one file's bytes into a new file that takes its final
// name only when complete, a tree of files, folders and links, a whole folder
// through a temporary folder, and moves by rename or, across file systems,
// by a checked copy and the removal of the source, rolled back on failure.
//
// Nothing here overwrites an existing item: the target is checked before the
// work, temporary items are created exclusively without following links,
// and the final step is a rename that refuses an occupied name, so a name
// never holds a part of a file. A copy leaves the flush to the system, as
// cp does; a move across file systems flushes before any source goes. Work runs on the calling job's thread and checks its current stop
// flag before each run of at most 8 MiB of a large file and at every entry
// of a tree copy or move.

#include <cstdint>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/fs/move_log.h"
#include "core/fs/temp_names.h"

namespace quendral {

// Files up to this size are copied in one go; larger ones chunk by chunk.
inline constexpr std::uint64_t kWholeCopyLimit = 8'388'608;
inline constexpr std::size_t kCopyChunk = 1'048'576;

// Copies one regular file (the source may be reached through a link) to a
// new file at `target`. `sync` flushes the data to disk before the new file
// takes its name, and the name after: the move across file systems passes
// true, the copy false. Keeps the bytes, the modification time to the
// nanosecond and the permission bits (all of them up to 8 MiB, the nine rwx
// bits above); holes of large files stay holes, and so do the 1 MiB chunks
// of written zeros found in what was copied.
Status copy_file_data(const std::filesystem::path& source, const std::filesystem::path& target, bool sync);

// Copies a file, a link or a folder with everything in it to `target`. An
// existing folder at the target is merged into; the first file that exists
// ends the copy with "err.exists".
Status copy_tree(const std::filesystem::path& source, const std::filesystem::path& target);

// The folder a tree copy writes into. `Shared`: one others see, where a
// file takes its name only when complete. `Private`: the staging folder of
// a whole-folder copy (or a folder made inside it), which nobody sees before
// it takes the target's name; a file that is copied in one go, without a
// stop check, is written under its own name there at once.
enum class TargetFolder { Shared, Private };

// One entry of a tree copy to be read: the open folder that holds it, its
// name there, and its path, which errors name.
struct CopySource {
  int folder_fd;
  const std::string& name;
  const std::filesystem::path& path;
};

// Copies the regular file `source` (never reached through a link, on
// either side) to `name` in the open folder `dir_fd`, as copy_file_data
// does, without resolving a path. Errors name `shown`, the target as the
// user knows it.
Status copy_file_at(const CopySource& source, int dir_fd, const std::string& name, const std::filesystem::path& shown,
                    TargetFolder folder = TargetFolder::Shared);

// Copies a whole folder to a target that does not exist yet, through a
// temporary folder beside the target. A stopped copy leaves the part copied
// so far under the target's name; any other failure leaves nothing.
Status copy_folder_staged(const std::filesystem::path& source, const std::filesystem::path& target);

// Moves `source` to its target for `destination` (a folder receives the item
// under its own name) and gives the target. Across file systems the move is
// a copy followed by removal; `log` then tells what stands where.
Result<std::filesystem::path> move_to_target(const std::filesystem::path& source,
                                             const std::filesystem::path& destination, MoveLog& log);

// Moves `source` to `target` on another file system, entry by entry,
// appending to `log`. No source goes before its copy is on the disk: a file
// moved alone is flushed on its own, the entries of a folder in batches
// after one flush of the target's file system each. Names of one file
// inside a folder stay names of one file (hard links) where the target
// takes them. On failure the items moved so far stay where they are.
Status cross_disk_move(const std::filesystem::path& source, const std::filesystem::path& target, MoveLog& log);

// Where a copy or move of `source` to `destination` lands: inside
// `destination` under the source's name when it is an existing folder
// (unless both are the same object), else `destination` itself.
std::filesystem::path copy_target(const std::filesystem::path& source, const std::filesystem::path& destination);

// Nothing when the folder that is to hold `target` exists; else a not-found
// error that names it ("err.no_target_folder"), so that a mistyped target
// reads as such and not as a missing source.
Status check_target_folder(const std::filesystem::path& target);

// The path with its parent folder resolved by the system and its last
// component kept as it is ("a/b/." counts as "a/b"); the path unchanged when
// it does not end in a normal name or its parent cannot be resolved.
std::filesystem::path resolve_parent(const std::filesystem::path& path);

// True when `target` lies inside folder `source` or is it, compared by path
// after resolving both parents.
bool lies_inside_itself(const std::filesystem::path& source, const std::filesystem::path& target);

// The entry names of a folder (without "." and ".."), in byte order: the
// order in which trees are copied and moved.
Result<std::vector<std::string>> list_folder_names(const std::filesystem::path& folder);
// The same for the open folder `fd`; errors name `folder`.
Result<std::vector<std::string>> list_folder_names_at(int fd, const std::filesystem::path& folder);

// Renames `from` to `to` unless something stands at `to` (then EEXIST).
Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// "{path} exists", kind already exists.
Error err_exists(const std::filesystem::path& path);
// A file error of the given kind whose text is a catalog message.
Error fs_error(IoKind kind, Message message);
// The kind of the first I/O error in the chain (errno values mapped).
IoKind io_kind_of(const Error& error);

}  // namespace quendral

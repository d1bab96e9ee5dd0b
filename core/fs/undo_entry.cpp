/*
 * Sums up the size, entry count and newest modification time of a path, and stores that state in
 * undo items so that a later undo can compare it with what it then finds. record_undo_item chooses
 * by the entry's kind whether path_state looks at one entry or walks the whole tree, so the kind
 * must be set before the first item is added. check_undo_source_unchanged makes the same choice,
 * and the two must agree, or an untouched folder would count as changed.
 */
#include "core/fs/undo_entry.h"

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <limits>
#include <string>

namespace quendral {
namespace fs = std::filesystem;

namespace {

PathState missing_state() { return PathState{}; }

// The later of two times; a valid time beats an invalid one.
void take_newer(PathState& into, const PathState& other) {
  if (other.mtime_nsec < 0) return;
  if (into.mtime_nsec < 0 || other.mtime_sec > into.mtime_sec ||
      (other.mtime_sec == into.mtime_sec && other.mtime_nsec > into.mtime_nsec)) {
    into.mtime_sec = other.mtime_sec;
    into.mtime_nsec = other.mtime_nsec;
  }
}

}  // namespace

// Adds up the tree by recursion: a folder of 4096 bytes holding one file of 10 bytes gives size
// 4106 and count 2.
PathState path_state(const fs::path& path, bool whole_tree) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return missing_state();
  PathState state;
  state.size = static_cast<std::uint64_t>(st.st_size);
  state.count = 1;
  state.mtime_sec = st.st_mtim.tv_sec;
  // Nanoseconds out of range become -1, so that a stray -2 from the file system can't pass for the
  // missing marker.
  state.mtime_nsec = st.st_mtim.tv_nsec >= 1'000'000'000 || st.st_mtim.tv_nsec < 0
                         ? -1
                         : static_cast<std::int32_t>(st.st_mtim.tv_nsec);
  if (!whole_tree || !S_ISDIR(st.st_mode)) return state;
  DIR* dir = ::opendir(path.c_str());
  // Sums without the folder's contents would look like a valid state, so a folder that can't be
  // opened makes the whole answer missing.
  if (dir == nullptr) return missing_state();
  // The names are gathered and the folder closed before going deeper, so one descriptor is enough
  // for a tree of any depth.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    PathState child = path_state(path / name, true);
    if (child.missing()) return missing_state();
    state.size += child.size;
    state.count += child.count;
    take_newer(state, child);
  }
  return state;
}

void record_undo_item(UndoEntry& entry, const fs::path& from, const fs::path& to) {
  if (entry.kind == UndoKind::Trash) {
    entry.items.push_back(UndoItem{.state = std::nullopt, .from = from, .to = to});
    return;
  }
  const bool whole = entry.kind == UndoKind::Copy || entry.kind == UndoKind::Pack || entry.kind == UndoKind::Extract;
  PathState state = path_state(to, whole);
  if (state.missing()) return;
  entry.items.push_back(UndoItem{.state = state, .from = from, .to = to});
}

UndoKind undo_kind_for(FileOpKind kind) {
  switch (kind) {
    case FileOpKind::Pack:
    case FileOpKind::PackEncrypted:
      return UndoKind::Pack;
    case FileOpKind::Copy: return UndoKind::Copy;
    case FileOpKind::Move: return UndoKind::Move;
    case FileOpKind::Extract: return UndoKind::Extract;
    case FileOpKind::Trash:
    case FileOpKind::Delete:
      return UndoKind::Trash;
    case FileOpKind::Create: return UndoKind::Mkdir;
  }
  return UndoKind::Copy;
}

std::uint64_t undo_start_time() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // The sign is tested on the finer count, because the cast to seconds rounds toward zero and
  // would turn half a second before the epoch into 0.
  if (since.count() < 0) return std::numeric_limits<std::uint64_t>::max();
  // At 100.7 seconds the answer is 99; at 0 it stays 0 rather than wrapping round.
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) - 1 : 0;
}

}  // namespace quendral

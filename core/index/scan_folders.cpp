#include "core/index/scan_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "core/base/utf8.h"
#include "core/index/folder_listing.h"
#include "core/index/folder_rules.h"
#include "core/index/measure_folder.h"
#include "core/index/work_pool.h"

namespace quendral {
namespace {

std::int64_t seconds_since_epoch(const struct stat& st) {
  return st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool has_git_entry(int folder_fd) {
  struct stat st {};
  return ::fstatat(folder_fd, ".git", &st, 0) == 0;
}

// An open folder, closed when it goes.
class OpenFolder {
 public:
  explicit OpenFolder(int fd) : fd_(fd) {}
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Whether the walk gives `name` in a folder whose path is UTF-8 no row of
// its own: a name that is not UTF-8, or an entry that is neither a folder
// nor a regular file (a link, a pipe, a socket, a device).
bool gets_no_row(std::string_view name, ListedEntry::Kind kind) {
  return !is_valid_utf8(name) || (kind != ListedEntry::Kind::Folder && kind != ListedEntry::Kind::File);
}

// Adds one entry that gets no row to its folder's totals of such entries,
// as measure_folder counts it: a folder (never a link) measured whole, any
// other entry by its own size, a link's not followed. `st` is the entry's
// status when it was examined already; an entry gone meanwhile counts
// nothing. False when stopped.
bool add_rowless_entry(int folder_fd, const FolderEntryReader::Entry& entry, ListedEntry::Kind kind,
                       const struct stat* st, const std::string& path, FolderSize& totals, const StopFlag& stop) {
  if (kind == ListedEntry::Kind::Folder) {
    std::optional<FolderSize> size;
    run_in_one_thread_pool([&] { size = measure_folder(path, stop, 0); });
    if (!size) return false;
    totals.bytes += size->bytes;
    totals.files += size->files;
    return true;
  }
  struct stat own {};
  if (st == nullptr) {
    if (::fstatat(folder_fd, entry.name, &own, AT_SYMLINK_NOFOLLOW) != 0) return true;
    st = &own;
  }
  totals.bytes += static_cast<std::uint64_t>(st->st_size);
  totals.files += 1;
  return true;
}

// A folder waiting on the walk's stack; the starting folders may be links.
struct FolderToWalk {
  std::string path;
  bool start = false;
};

class Scan {
 public:
  Scan(const SearchConfig& config, KnownFiles& known, const StopFlag& stop)
      : config_(config), known_(known), stop_(stop) {}

  bool run(const std::vector<std::string>& start) {
    std::vector<FolderToWalk> stack;
    stack.reserve(start.size());
    for (const std::string& folder : start) stack.push_back(FolderToWalk{folder, true});
    while (!stack.empty()) {
      if (stop_.requested()) return false;
      FolderToWalk folder = std::move(stack.back());
      stack.pop_back();
      if (!walk_folder(folder, stack)) return false;
    }
    return true;
  }

  ScanResult result;

 private:
  // Lists one folder; its subfolders go onto `stack`. False when stopped
  // while measuring a skipped folder. The path of each entry is built in one
  // buffer kept from folder to folder, and a file's path is copied only when
  // the file goes into the result.
  bool walk_folder(const FolderToWalk& walked, std::vector<FolderToWalk>& stack) {
    const std::string& folder = walked.path;
    // Below the starting folders a link is never followed, not even one put
    // in place of a folder since its parent was listed.
    const int no_follow = walked.start ? 0 : O_NOFOLLOW;
    const OpenFolder open_folder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow));
    if (open_folder.fd() < 0) return true;
    const int fd = open_folder.fd();
    const std::int64_t now = now_seconds();
    path_ = join_folder_path(folder, "");
    const std::size_t base = path_.size();
    // A path is valid UTF-8 when its folder and its name are.
    const bool folder_valid = is_valid_utf8(folder);
    const KnownFiles::Folder known_here = known_.empty() ? KnownFiles::Folder() : known_.folder(path_);
    FolderSize rowless;
    bool holds_rowless = false;

    FolderEntryReader entries(fd, listing_buffer_);
    while (const auto entry = entries.next()) {
      const std::string_view name(entry->name);
      path_.resize(base);
      path_ += name;
      if (name == ".git") result.repositories.push_back(folder);
      struct stat st {};
      bool examined = false;
      ListedEntry::Kind kind = ListedEntry::Kind::Other;
      if (entry->kind) {
        kind = *entry->kind;
      } else if (::fstatat(fd, entry->name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        kind = kind_of_mode(st.st_mode);
        examined = true;
      }
      if (folder_valid && gets_no_row(name, kind)) {
        // No row names it (or anything below it): it counts in the
        // folder's row of such entries.
        if (!add_rowless_entry(fd, *entry, kind, examined ? &st : nullptr, path_, rowless, stop_)) return false;
        holds_rowless = true;
        continue;
      }
      if (kind == ListedEntry::Kind::Folder) {
        if (name == ".zfs" && is_zfs_snapshot_tree(path_)) continue;
        if (name == ".hg" || (name == ".jj" && !has_git_entry(fd))) result.repositories.push_back(folder);
        if (!is_skipped_folder(path_, config_)) {
          stack.push_back(FolderToWalk{path_, false});
          continue;
        }
        if (!skip_folder(path_)) return false;
        continue;
      }
      if (kind != ListedEntry::Kind::File || !folder_valid) continue;
      if (!examined && ::fstatat(fd, entry->name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      note_file(known_here, name, static_cast<std::uint64_t>(st.st_size), seconds_since_epoch(st), now);
    }
    if (holds_rowless)
      result.skipped.push_back(SkippedFolder{rowless_entries_row(folder), rowless.bytes, rowless.files});
    return true;
  }

  bool skip_folder(std::string path) {
    std::optional<FolderSize> size;
    run_in_one_thread_pool([&] { size = measure_folder(path, stop_, 0); });
    if (!size) return false;
    if (is_valid_utf8(path)) result.skipped.push_back(SkippedFolder{std::move(path), size->bytes, size->files});
    return true;
  }

  void note_file(const KnownFiles::Folder& known_here, std::string_view name, std::uint64_t size,
                 std::int64_t modified, std::int64_t now) {
    KnownFile* stored = known_here.find(name);
    if (stored == nullptr) {
      result.changed.push_back(FoundFile{path_, size, modified, false});
      return;
    }
    stored->seen = true;
    const bool unchanged =
        stored->size == static_cast<std::int64_t>(size) && stored->modified == modified && !stored->cloud;
    if (!unchanged) {
      result.changed.push_back(FoundFile{path_, size, modified, false});
    } else if (now < modified) {
      result.dated_ahead.push_back(DatedAheadFile{path_, modified});
    }
  }

  const SearchConfig& config_;
  KnownFiles& known_;
  const StopFlag& stop_;
  std::string path_;
  ListingBuffer listing_buffer_;
};

}  // namespace

std::string rowless_entries_row(std::string_view folder) {
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  std::string row(folder);
  row += "//";
  return row;
}

std::optional<SkippedFolder> count_rowless_entries(const std::string& folder, const StopFlag& stop) {
  SkippedFolder row{rowless_entries_row(folder), 0, 0};
  const OpenFolder open_folder(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (open_folder.fd() < 0) return row;
  FolderSize totals;
  ListingBuffer buffer;
  FolderEntryReader entries(open_folder.fd(), buffer);
  while (const auto entry = entries.next()) {
    if (stop.requested()) return std::nullopt;
    struct stat st {};
    bool examined = false;
    ListedEntry::Kind kind = ListedEntry::Kind::Other;
    if (entry->kind) {
      kind = *entry->kind;
    } else if (::fstatat(open_folder.fd(), entry->name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      kind = kind_of_mode(st.st_mode);
      examined = true;
    }
    if (!gets_no_row(entry->name, kind)) continue;
    if (!add_rowless_entry(open_folder.fd(), *entry, kind, examined ? &st : nullptr,
                           join_folder_path(folder, entry->name), totals, stop))
      return std::nullopt;
  }
  row.bytes = totals.bytes;
  row.files = totals.files;
  return row;
}

std::optional<std::string_view> folder_above_name_not_utf8(std::string_view path) {
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    if (!is_valid_utf8(path.substr(at, end - at))) {
      std::string_view folder = path.substr(0, at);
      while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
      return folder;
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<ScanResult> scan_folders(const std::vector<std::string>& start, const SearchConfig& config,
                                       KnownFiles& known, const StopFlag& stop) {
  Scan scan(config, known, stop);
  if (!scan.run(start)) return std::nullopt;
  return std::move(scan.result);
}

}  // namespace quendral

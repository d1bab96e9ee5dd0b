#include "core/index/scan_folders.h"

#include <fcntl.h>
#include <sys/stat.h>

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

bool has_git_entry(const ListedFolder& listed) {
  struct stat st {};
  return ::fstatat(listed.fd, ".git", &st, 0) == 0;
}

class Scan {
 public:
  Scan(const SearchConfig& config, KnownFiles& known, const StopFlag& stop)
      : config_(config), known_(known), stop_(stop) {}

  bool run(std::vector<std::string> stack) {
    while (!stack.empty()) {
      if (stop_.requested()) return false;
      std::string folder = std::move(stack.back());
      stack.pop_back();
      if (!walk_folder(folder, stack)) return false;
    }
    return true;
  }

  ScanResult result;

 private:
  // Lists one folder; its subfolders go onto `stack`. False when stopped
  // while measuring a skipped folder.
  bool walk_folder(const std::string& folder, std::vector<std::string>& stack) {
    auto listed = list_folder_entries(folder);
    if (!listed) return true;
    const std::int64_t now = now_seconds();
    for (const auto& entry : listed->entries) {
      std::string path = join_folder_path(folder, entry.name);
      if (entry.name == ".git") result.repositories.push_back(folder);
      if (entry.kind == ListedEntry::Kind::Folder) {
        if (entry.name == ".zfs" && is_zfs_snapshot_tree(path)) continue;
        if (entry.name == ".hg" || (entry.name == ".jj" && !has_git_entry(*listed)))
          result.repositories.push_back(folder);
        if (!is_skipped_folder(path, config_)) {
          stack.push_back(std::move(path));
          continue;
        }
        if (!skip_folder(std::move(path))) return false;
        continue;
      }
      if (entry.kind != ListedEntry::Kind::File || !is_valid_utf8(path)) continue;
      struct stat st {};
      if (::fstatat(listed->fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      note_file(std::move(path), static_cast<std::uint64_t>(st.st_size), seconds_since_epoch(st), now);
    }
    return true;
  }

  bool skip_folder(std::string path) {
    std::optional<FolderSize> size;
    run_in_one_thread_pool([&] { size = measure_folder(path, stop_, 0); });
    if (!size) return false;
    if (is_valid_utf8(path)) result.skipped.push_back(SkippedFolder{std::move(path), size->bytes, size->files});
    return true;
  }

  void note_file(std::string path, std::uint64_t size, std::int64_t modified, std::int64_t now) {
    auto it = known_.empty() ? known_.end() : known_.find(path);
    if (it == known_.end()) {
      result.changed.push_back(FoundFile{std::move(path), size, modified, false});
      return;
    }
    KnownFile& stored = it->second;
    stored.seen = true;
    const bool unchanged =
        stored.size == static_cast<std::int64_t>(size) && stored.modified == modified && !stored.cloud;
    if (!unchanged) {
      result.changed.push_back(FoundFile{std::move(path), size, modified, false});
    } else if (now < modified) {
      result.dated_ahead.push_back(DatedAheadFile{std::move(path), modified});
    }
  }

  const SearchConfig& config_;
  KnownFiles& known_;
  const StopFlag& stop_;
};

}  // namespace

std::optional<ScanResult> scan_folders(std::vector<std::string> start, const SearchConfig& config,
                                       KnownFiles& known, const StopFlag& stop) {
  Scan scan(config, known, stop);
  if (!scan.run(std::move(start))) return std::nullopt;
  return std::move(scan.result);
}

}  // namespace quendral

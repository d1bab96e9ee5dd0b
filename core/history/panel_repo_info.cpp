/*
 * Finds the last commit of each entry a panel shows, and writes a file from a commit to disk for
 * viewing. panel_repo_info answers branch and history lists afresh on each call, but answers
 * folders and commit trees through a cache shared by the process and guarded by a mutex.
 * peek_history_file does not use that cache; it reads the bytes from the backend and returns the
 * path of the copy.
 */
#include "core/history/panel_repo_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <tuple>

#include "core/history/commit_lists.h"
#include "core/history/entry_names.h"
#include "core/history/history_paths.h"
#include "core/platform/program_folders.h"
#include "core/vcs/commit_row.h"
#include "core/vcs/detect_vcs.h"

namespace quendral::history {
namespace fs = std::filesystem;

namespace {

// The id is the resolved commit and not the name asked for, so once HEAD moves, the lookup uses a
// new key and an old answer is not mistaken for the current one.
struct LastCommitsKey {
  fs::path repo;
  std::string id;
  std::string inside;
  bool operator<(const LastCommitsKey& o) const { return std::tie(repo, id, inside) < std::tie(o.repo, o.id, o.inside); }
};

struct LastCommitsCache {
  std::mutex lock;
  std::map<LastCommitsKey, std::shared_ptr<const LastCommits>> maps;
};

LastCommitsCache& last_commits_cache() {
  static LastCommitsCache cache;
  return cache;
}

std::shared_ptr<const LastCommits> branch_commits(const fs::path& repo) {
  Result<std::vector<vcs::BranchRow>> rows = vcs::detect_vcs(repo).branches(repo);
  if (!rows) return nullptr;
  auto map = std::make_shared<LastCommits>();
  // The keys come from branch_entry_name, as the names in the branch listing do; the two must
  // agree for a panel to match them.
  for (const vcs::BranchRow& row : *rows)
    (*map)[branch_entry_name(row)] = vcs::CommitSummary{row.author, row.commit.substr(0, 7), row.subject, row.time};
  return map;
}

std::shared_ptr<const LastCommits> history_list_commits(const HistoryLocation& location) {
  if (!history_version(location)) return nullptr;
  Result<SharedCommits> commits = history_commits(location);
  if (!commits || !*commits) return nullptr;
  auto map = std::make_shared<LastCommits>();
  const std::vector<std::string> names = commit_entry_names(**commits);
  // Names and commits are paired by position, so commit_entry_names must keep the order of its
  // input.
  for (std::size_t i = 0; i < names.size(); ++i) (*map)[names[i]] = vcs::commit_summary_of((**commits)[i]);
  return map;
}

Error io_error_at(int code, const fs::path& path) { return Error::os(code, path.string()); }

}  // namespace

std::optional<std::shared_ptr<const LastCommits>> panel_repo_info(const fs::path& path) {
  fs::path repo = path;
  std::string rev = "HEAD";
  std::string inside;
  if (std::optional<HistoryLocation> at = parse_history_location(path)) {
    if (at->place == vcs::HistoryPlace::Worktrees) return std::nullopt;
    if (!at->commit) {
      std::shared_ptr<const LastCommits> map =
          at->place == vcs::HistoryPlace::Branches ? branch_commits(at->repo_dir) : history_list_commits(*at);
      // A null map becomes none here, so a caller that gets a value never finds a null pointer in
      // it.
      if (!map) return std::nullopt;
      return map;
    }
    repo = at->repo_dir;
    rev = *at->commit;
    inside = at->inner;
  }
  const vcs::Vcs& backend = vcs::detect_vcs(repo);
  std::optional<std::string> id = backend.resolve_rev(repo, rev);
  if (!id) return std::nullopt;
  LastCommitsKey key{repo, *id, inside};
  LastCommitsCache& cache = last_commits_cache();
  {
    // The lock is released before the backend is asked, so a slow log does not hold up other
    // panels. Two threads may then work out the same key; the later one replaces the map.
    std::lock_guard hold(cache.lock);
    if (auto hit = cache.maps.find(key); hit != cache.maps.end()) return hit->second;
  }
  Result<vcs::PathHistory> history = backend.path_history(repo, *id, inside);
  if (!history) return std::nullopt;
  auto map = std::make_shared<const LastCommits>(std::move(history->last_commits));
  // An incomplete answer is returned but not kept, so the next call asks the backend again.
  if (history->complete) {
    std::lock_guard hold(cache.lock);
    // A full cache is emptied as a whole before the insert, which keeps it at 64 maps or fewer.
    // Maps already handed out live on through their shared pointers.
    if (cache.maps.size() >= kCachedLastCommits) cache.maps.clear();
    cache.maps[std::move(key)] = map;
  }
  return map;
}

std::size_t cached_last_commits() {
  LastCommitsCache& cache = last_commits_cache();
  std::lock_guard hold(cache.lock);
  return cache.maps.size();
}

Result<fs::path> peek_history_file(const fs::path& path) {
  std::optional<HistoryLocation> at = parse_history_location(path);
  // An empty inner path means the whole tree of the commit, which cannot be shown as one file.
  if (!at || !at->commit || at->inner.empty()) return Error::message("history.peek_not_file");
  Result<vcs::FileBytes> bytes = vcs::detect_vcs(at->repo_dir).read_file_at(at->repo_dir, *at->commit, at->inner, kPeekCap);
  if (!bytes) return std::move(bytes).error();
  // A file cut at the cap is refused, so a partial copy is not shown as the whole.
  if (bytes->cut) return Error::message("history.peek_too_large", {{"path", at->inner}});
  Result<fs::path> folder = process_cache_dir("peek", true);
  if (!folder) return std::move(folder).error();
  // For "dir/f" this gives "f". Without a slash, rfind returns npos, and adding 1 wraps to 0,
  // which takes the whole name.
  std::string name = at->inner.substr(at->inner.rfind('/') + 1);
  if (name.empty()) name = "file";
  const fs::path target = *folder / name;
  // O_NOFOLLOW makes the open fail if the target is a symbolic link, so nothing is written through
  // one. Mode 0600 keeps a newly created copy to its owner.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return io_error_at(errno, target);
  std::string_view rest = bytes->bytes;
  while (!rest.empty()) {
    // write may take fewer bytes than offered, so the loop goes on with what remains; an
    // interrupted call is simply repeated.
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may change errno.
      const int code = errno;
      ::close(fd);
      return io_error_at(code, target);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) return io_error_at(errno, target);
  return target;
}

}  // namespace quendral::history

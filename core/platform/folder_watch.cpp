// The parts of folder watching that do not talk to the kernel's queue: the
// watch budget, the repository marker folders and the panels' watch set.

#include "core/platform/folder_watch.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>

namespace quendral {

namespace {

// Upper bound of the budget, also used when the open files limit cannot be read.
constexpr std::size_t kMaxWatches = 20'000;

// Raises the soft limit to the hard one where there is room and returns the value then in force.
// If raising fails the old soft limit is returned; nothing means that it could not be read.
std::optional<std::uint64_t> raise_open_files_limit() {
  struct rlimit lim {};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return std::nullopt;
  std::uint64_t soft = lim.rlim_cur;
  if (lim.rlim_cur != RLIM_INFINITY && (lim.rlim_max == RLIM_INFINITY || lim.rlim_cur < lim.rlim_max)) {
    struct rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) soft = raised.rlim_cur;
  }
  return soft;
}

// The part of the budget not handed out at the moment, shared by all threads and filled on first
// use.
std::atomic<std::size_t>& process_budget() {
  static std::atomic<std::size_t> budget{watch_budget()};
  return budget;
}

// The error_code overload makes a missing or unreadable path count as no folder instead of
// throwing.
bool is_folder(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

}  // namespace

std::size_t watch_budget_for_limit(std::optional<std::uint64_t> open_files_limit) {
  if (!open_files_limit) return kMaxWatches;
  // Three quarters of the limit less 64: a limit of 1024 gives 3 * 256 - 64 = 704, and 65536
  // reaches the cap. The clamp bounds an unlimited value before the arithmetic.
  const std::uint64_t q = std::min<std::uint64_t>(*open_files_limit, 4'294'967'295ULL) / 4;
  const std::uint64_t three_q = 3 * q;
  // Without this test the unsigned subtraction would wrap for small limits: 84 gives 63, which is
  // below 64.
  if (three_q < 64) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(three_q - 64, kMaxWatches));
}

std::size_t watch_budget() {
  static const std::size_t budget = watch_budget_for_limit(raise_open_files_limit());
  return budget;
}

// Takes everything at once, so a second caller gets 0 until an amount is returned.
std::size_t take_watch_budget() { return process_budget().exchange(0); }

void return_watch_budget(std::size_t amount) { process_budget().fetch_add(amount); }

Result<std::unique_ptr<FolderWatcher>> watch_folders(Sender<ChangedPaths> events) {
  return FolderWatcher::start(std::move(events));
}

std::size_t add_watches(FolderWatcher& watcher, const std::vector<std::filesystem::path>& folders) {
  return watcher.update({}, folders);
}

std::vector<std::filesystem::path> repository_marker_folders(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> found;
  // Only folders count, so a ".git" that is a plain file is left out.
  for (const char* marker : {".git", ".hg/store", ".jj/repo/op_heads/heads"}) {
    std::filesystem::path p = root / marker;
    if (is_folder(p)) found.push_back(std::move(p));
  }
  return found;
}

std::vector<std::filesystem::path> panel_watch_set(
    const std::filesystem::path& left_folder, const std::filesystem::path& right_folder,
    const std::optional<std::filesystem::path>& left_repository_root,
    const std::optional<std::filesystem::path>& right_repository_root) {
  std::vector<std::filesystem::path> all{left_folder, right_folder};
  for (const auto* root : {&left_repository_root, &right_repository_root}) {
    if (!*root) continue;
    for (auto& marker : repository_marker_folders(**root)) all.push_back(std::move(marker));
  }
  std::vector<std::filesystem::path> set;
  for (auto& p : all) {
    // Only neighbours are compared, which merges equal left and right folders. Two panels in one
    // repository with several markers still give repeats; sync_watch_set filters those when it
    // collects additions.
    if (!set.empty() && set.back() == p) continue;
    set.push_back(std::move(p));
  }
  return set;
}

bool sync_watch_set(FolderWatcher* watcher, std::vector<std::filesystem::path>& watched,
                    std::vector<std::filesystem::path> set) {
  if (set == watched) return false;
  // Without a watcher the recorded set stays as it was, so the next call sees the difference
  // again.
  if (!watcher) return true;
  auto contains = [](const std::vector<std::filesystem::path>& list, const std::filesystem::path& p) {
    return std::find(list.begin(), list.end(), p) != list.end();
  };
  // Only the differences go to the watcher, so folders in both sets keep their watches.
  std::vector<std::filesystem::path> remove, add;
  for (const auto& p : watched)
    if (!contains(set, p)) remove.push_back(p);
  for (const auto& p : set)
    if (!contains(watched, p) && !contains(add, p)) add.push_back(p);
  (void)watcher->update(remove, add);
  // The set is stored as given, order and repeats included, so that the equality test at the top
  // holds for an unchanged request.
  watched = std::move(set);
  return true;
}

}  // namespace quendral

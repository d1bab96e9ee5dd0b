#include "core/helper/folder_sizes.h"

#include <pthread.h>
#include <sys/stat.h>

#include <future>
#include <string>

#include "core/base/path_prefix.h"
#include "core/helper/helper_requests.h"
#include "core/index/work_pool.h"

namespace quendral::helper {
namespace {

bool never_asked_of_helper(const std::filesystem::path& folder) {
  for (const char* system : {"/proc", "/sys", "/dev", "/run"})
    if (path_starts_with(folder, system)) return true;
  return false;
}

// The folder's own change time in seconds, when it is a folder (not a link
// to one).
std::optional<std::int64_t> real_folder_changed_at(const std::filesystem::path& folder) {
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

}  // namespace

std::int64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : seconds;
}

FolderSizes::~FolderSizes() {
  {
    std::lock_guard hold(pool_lock_);
    closing_ = true;
  }
  pool_wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void FolderSizes::set_helper(SharedHelperClient helper) {
  std::lock_guard hold(helper_lock_);
  helper_ = std::move(helper);
}

SharedHelperClient FolderSizes::helper() const {
  std::lock_guard hold(helper_lock_);
  return helper_;
}

void FolderSizes::remember(const std::filesystem::path& folder, FolderSize size,
                           std::chrono::steady_clock::time_point at) {
  std::lock_guard hold(cache_lock_);
  cache_[folder] = MeasuredFolder{size, at};
}

std::optional<FolderSize> FolderSizes::cached(const std::filesystem::path& folder,
                                              std::chrono::steady_clock::time_point now) {
  std::lock_guard hold(cache_lock_);
  const auto it = cache_.find(folder);
  if (it == cache_.end()) return std::nullopt;
  if (it->second.at > now) return it->second.size;
  if (std::chrono::duration_cast<std::chrono::seconds>(now - it->second.at) >= kFolderSizeFresh) return std::nullopt;
  return it->second.size;
}

std::vector<FolderChange> FolderSizes::changes() {
  std::lock_guard hold(changes_lock_);
  return {changes_.begin(), changes_.end()};
}

void FolderSizes::run_worker(unsigned index) {
  const std::string name = "quendral-sizes-" + std::to_string(index);
  ::pthread_setname_np(::pthread_self(), name.c_str());
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock hold(pool_lock_);
      pool_wake_.wait(hold, [&] { return closing_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

std::optional<FolderSize> FolderSizes::measure(const std::filesystem::path& folder, const StopFlag& stop) {
  auto result = std::make_shared<std::promise<std::optional<FolderSize>>>();
  auto answer = result->get_future();
  {
    std::lock_guard hold(pool_lock_);
    if (workers_.empty())
      for (unsigned i = 0; i < 2; ++i) workers_.emplace_back([this, i] { run_worker(i); });
    // The walks run on these two threads alone, behind whatever the user
    // does meanwhile, and leave the other cores to it: the process-wide
    // work pool is neither woken nor, on a start, loaded for them. A walk
    // that is no longer wanted leaves its task to end at once.
    tasks_.push_back([folder, stop, result] {
      const WorkOnCallingThread on_this_thread;
      result->set_value(stop.requested() ? std::nullopt : measure_folder(folder.string(), stop));
    });
  }
  pool_wake_.notify_one();
  while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (stop.requested()) return std::nullopt;
  return answer.get();
}

std::optional<FolderSize> folder_size_lookup(FolderSizes& sizes, const std::filesystem::path& folder,
                                             std::chrono::steady_clock::time_point now) {
  if (auto known = sizes.cached(folder, now)) return known;
  if (never_asked_of_helper(folder)) return std::nullopt;
  const std::optional<std::int64_t> changed_at = real_folder_changed_at(folder);
  if (!changed_at) return std::nullopt;
  const SharedHelperClient helper = sizes.helper();
  if (!helper) return std::nullopt;
  auto reply = with_helper_connection(*helper, Request{Request::Size{folder}});
  if (!reply) return std::nullopt;
  const auto* size = std::get_if<Reply::Size>(&reply->value);
  if (size == nullptr || !size->size) return std::nullopt;
  const auto stamp = static_cast<std::int64_t>(size->size->time);
  // A folder made or filled after the helper's figures (by this program or
  // any other, in this run or an earlier one) is measured instead: the
  // helper does not know what came into it yet.
  if (*changed_at >= stamp) return std::nullopt;
  for (const FolderChange& change : sizes.changes())
    if (change.at >= stamp && change.paths->at_or_above(folder.native())) return std::nullopt;
  return FolderSize{size->size->bytes, size->size->files};
}

void note_folder_changed(FolderSizes& sizes, const std::filesystem::path& path, std::int64_t unix_now) {
  note_folders_changed(sizes, std::make_shared<const TouchedPaths>(std::vector<std::filesystem::path>{path}),
                       unix_now);
}

void note_folders_changed(FolderSizes& sizes, std::shared_ptr<const TouchedPaths> paths, std::int64_t unix_now) {
  if (!paths || paths->empty()) return;
  {
    // The walk through the figures also lets go of those too old to serve,
    // so that it follows what was measured lately, not the whole run.
    std::lock_guard hold(sizes.cache_lock_);
    const auto now = std::chrono::steady_clock::now();
    auto stale = [&](const MeasuredFolder& m) { return m.at <= now && now - m.at >= kFolderSizeFresh; };
    for (auto it = sizes.cache_.begin(); it != sizes.cache_.end();)
      it = paths->at_or_above(it->first.native()) || stale(it->second) ? sizes.cache_.erase(it) : std::next(it);
  }
  std::lock_guard hold(sizes.changes_lock_);
  std::erase_if(sizes.changes_, [&](const FolderChange& change) { return change.at + kFolderChangeMemory <= unix_now; });
  sizes.changes_.push_back(FolderChange{std::move(paths), unix_now});
}

}  // namespace quendral::helper

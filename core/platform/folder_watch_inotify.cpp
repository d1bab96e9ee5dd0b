// FolderWatcher on Linux's inotify. One inotify descriptor per watcher, an
// eventfd to wake its thread for shut-down, and a table from watch
// descriptors to the folder paths they were asked for (two paths that name
// the same folder, through a link, share one kernel watch). A kernel watch
// stands on a folder, not on its path: each path keeps the identity of the
// folder it named when its watch was added, so that a path that names
// another folder since (made again, mounted over) can be watched again.

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/base/trailing_slashes.h"
#include "core/platform/folder_watch.h"

namespace quendral {

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                     IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF |
                                     IN_ONLYDIR | IN_EXCL_UNLINK;
// The folder as the caller named it, without a trailing separator, so that
// "a/b/" and "a/b" are one folder and reported paths read "a/b/name".
std::filesystem::path folder_key(const std::filesystem::path& folder) {
  return std::filesystem::path(without_trailing_slashes(folder.native()));
}

// Which folder a path names now (links followed, as the kernel's watch
// follows them): its device and inode; none when it cannot be read.
struct NamedFolder {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const NamedFolder&) const = default;
};

std::optional<NamedFolder> named_folder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  return NamedFolder{st.st_dev, st.st_ino};
}

// Collects one report, each path once.
class Report {
 public:
  void add(std::filesystem::path p) {
    if (seen_.insert(p.string()).second) paths_.push_back(std::move(p));
  }
  bool empty() const { return paths_.empty(); }
  ChangedPaths take() {
    seen_.clear();
    return std::move(paths_);
  }

 private:
  ChangedPaths paths_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

struct FolderWatcher::Impl {
  struct Watched {
    std::filesystem::path folder;
    int wd;  // -1 once the kernel has dropped the watch
    // The folder the path named when the watch was added; read before the
    // watch is added, so that a folder replaced in between shows as
    // another one at the next look rather than passing for the watched one.
    std::optional<NamedFolder> identity;
  };

  int inotify_fd = -1;
  int wake_fd = -1;
  Sender<ChangedPaths> events;

  mutable std::mutex mutex;
  std::vector<Watched> watched;                                   // in the order added
  std::unordered_map<int, std::vector<std::filesystem::path>> by_wd;  // live kernel watches
  std::size_t budget = 0;

  std::thread thread;

  ~Impl() {
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  std::vector<Watched>::iterator find(const std::filesystem::path& key) {
    return std::find_if(watched.begin(), watched.end(), [&](const Watched& w) { return w.folder == key; });
  }

  Status watch_locked(const std::filesystem::path& folder) {
    const std::filesystem::path key = folder_key(folder);
    if (auto it = find(key); it != watched.end()) {
      if (it->wd >= 0) return {};
      // The folder watched under this path went away (removed, or moved
      // and its watch given up), and one stands there now: a folder moved
      // out and back, or made again. It is watched in its place, within
      // the share of the budget the path holds already.
      std::optional<NamedFolder> identity = named_folder(key);
      const int wd = ::inotify_add_watch(inotify_fd, key.c_str(), kWatchMask);
      if (wd < 0) return Error::os(errno, key.string());
      it->wd = wd;
      it->identity = identity;
      by_wd[wd].push_back(key);
      return {};
    }
    if (budget == 0) return Error::os(ENOSPC, key.string());
    std::optional<NamedFolder> identity = named_folder(key);
    const int wd = ::inotify_add_watch(inotify_fd, key.c_str(), kWatchMask);
    if (wd < 0) return Error::os(errno, key.string());
    watched.push_back({key, wd, identity});
    by_wd[wd].push_back(key);
    if (budget != kUnlimitedWatches) --budget;
    return {};
  }

  // Takes the path of `w` off its kernel watch; the watch itself is
  // removed once no other path shares it.
  void release_wd_locked(Watched& w) {
    const int wd = w.wd;
    w.wd = -1;
    if (wd < 0) return;
    auto named = by_wd.find(wd);
    if (named == by_wd.end()) return;
    auto& paths = named->second;
    paths.erase(std::remove(paths.begin(), paths.end(), w.folder), paths.end());
    if (paths.empty()) {
      by_wd.erase(named);
      ::inotify_rm_watch(inotify_fd, wd);  // fails harmlessly when the kernel dropped it already
    }
  }

  // Watches the path of `w` again when its watch no longer stands on the
  // folder the path names: the kernel dropped it, or the path names
  // another folder now. Its share of the budget stays taken either way; a
  // path that cannot be watched now is tried again at the next look.
  bool renew_locked(Watched& w) {
    std::optional<NamedFolder> now = named_folder(w.folder);
    if (w.wd >= 0 && now == w.identity) return false;
    release_wd_locked(w);
    w.identity = now;
    if (!now) return false;
    const int wd = ::inotify_add_watch(inotify_fd, w.folder.c_str(), kWatchMask);
    if (wd < 0) return false;
    w.wd = wd;
    by_wd[wd].push_back(w.folder);
    return true;
  }

  Status unwatch_locked(const std::filesystem::path& folder) {
    const std::filesystem::path key = folder_key(folder);
    auto it = find(key);
    if (it == watched.end()) return Error::os(ENOENT, key.string());
    release_wd_locked(*it);
    watched.erase(it);
    if (budget != kUnlimitedWatches) ++budget;
    return {};
  }

  // The kernel no longer watches `wd` (the folder went away, or was moved
  // and its watch given up): the folders stay listed as watched, so that
  // unwatch still gives their budget back and renew watches their paths
  // again, but nothing more is reported until then.
  void forget_wd_locked(int wd) {
    by_wd.erase(wd);
    for (auto& w : watched)
      if (w.wd == wd) w.wd = -1;
  }

  void handle_event(const struct inotify_event& ev, Report& report) {
    std::lock_guard lock(mutex);
    if (ev.mask & IN_Q_OVERFLOW) {
      for (const auto& w : watched) report.add(w.folder);
      return;
    }
    auto named = by_wd.find(ev.wd);
    if (named == by_wd.end()) return;
    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
      for (const auto& folder : named->second) report.add(folder);
      // A moved folder would go on reporting under its old path.
      if (ev.mask & IN_MOVE_SELF) ::inotify_rm_watch(inotify_fd, ev.wd);
      forget_wd_locked(ev.wd);
      return;
    }
    if (ev.len == 0 || ev.name[0] == '\0') return;
    for (const auto& folder : named->second) report.add(folder / ev.name);
  }

  // Reads what the kernel has queued, buffer after buffer, until nothing is
  // left (the buffer bounds one read, not the report, so that a long burst
  // is reported while it goes on). `news`: whether there was anything. False
  // when the descriptor broke.
  bool read_queued(Report& report, bool& news) {
    alignas(struct inotify_event) char buffer[64 * 1024];
    news = false;
    for (;;) {
      ssize_t n;
      do {
        n = ::read(inotify_fd, buffer, sizeof buffer);
      } while (n < 0 && errno == EINTR);
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
      if (n == 0) return false;
      news = true;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
        const auto* ev = reinterpret_cast<const struct inotify_event*>(buffer + at);
        handle_event(*ev, report);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
      }
    }
  }

  // A report gathers what the kernel queues until the folders are quiet
  // for a moment, or for a short while at most during a long burst: a
  // program writing thousands of files then costs the run loop a few
  // wake-ups a second instead of one for every few files. Between reports
  // the thread sleeps until the kernel has news or the watcher is
  // destroyed, and costs no wake-ups while the folders are quiet. While a
  // report gathers, the thread sleeps the quiet time through and then takes
  // what came meanwhile, rather than waking at each change the kernel
  // queues: during a burst it would otherwise wake for every file made, and
  // take a processor from the run loop (and the terminal) every few
  // microseconds, where it now wakes once in each quiet time.
  static constexpr std::chrono::milliseconds kGatherQuiet{10};
  static constexpr std::chrono::milliseconds kGatherLongest{50};

  // Sleeps `timeout_ms`; false when the watcher is to end meanwhile.
  bool sleep_unless_ended(int timeout_ms) {
    struct pollfd wake = {wake_fd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&wake, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    return ready == 0;
  }

  // Waits for news: true when the kernel has some, false after `timeout_ms`
  // (-1: no limit) or when the watcher is to end (`ended` set then).
  bool wait_for_news(int timeout_ms, bool& ended) {
    for (;;) {
      struct pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
      const int ready = ::poll(fds, 2, timeout_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        ended = true;
        return false;
      }
      if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLNVAL))) {
        ended = true;
        return false;
      }
      return (fds[0].revents & POLLIN) != 0;
    }
  }

  void run() {
    ::pthread_setname_np(::pthread_self(), "folder-watch");
    using Clock = std::chrono::steady_clock;
    Report report;
    bool ended = false;
    for (;;) {
      if (!wait_for_news(-1, ended)) {
        if (ended) return;
        continue;
      }
      bool news = false;
      bool alive = read_queued(report, news);
      const Clock::time_point first = Clock::now();
      while (alive) {
        const auto left = kGatherLongest - (Clock::now() - first);
        if (left <= Clock::duration::zero()) break;
        const auto wait = std::min<Clock::duration>(left, kGatherQuiet);
        if (!sleep_unless_ended(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()))) {
          ended = true;
          break;
        }
        alive = read_queued(report, news);
        if (!news) break;  // quiet for the whole wait
      }
      if (!report.empty()) events.send(report.take());
      if (!alive || ended) return;
    }
  }
};

FolderWatcher::FolderWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FolderWatcher::~FolderWatcher() {
  if (impl_->thread.joinable()) {
    const std::uint64_t one = 1;
    while (::write(impl_->wake_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    impl_->thread.join();
  }
}

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::start(Sender<ChangedPaths> events, std::size_t budget) {
  auto impl = std::make_unique<Impl>();
  impl->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (impl->inotify_fd < 0) return Error::os(errno, "inotify");
  impl->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl->wake_fd < 0) return Error::os(errno, "eventfd");
  impl->events = std::move(events);
  impl->budget = budget;
  Impl* raw = impl.get();
  try {
    impl->thread = std::thread([raw] { raw->run(); });
  } catch (const std::system_error& e) {
    return Error::os(e.code().value(), "folder watch thread");
  }
  return std::unique_ptr<FolderWatcher>(new FolderWatcher(std::move(impl)));
}

Status FolderWatcher::watch(const std::filesystem::path& folder) {
  std::lock_guard lock(impl_->mutex);
  return impl_->watch_locked(folder);
}

Status FolderWatcher::unwatch(const std::filesystem::path& folder) {
  std::lock_guard lock(impl_->mutex);
  return impl_->unwatch_locked(folder);
}

std::size_t FolderWatcher::update(const std::vector<std::filesystem::path>& remove,
                                  const std::vector<std::filesystem::path>& add) {
  std::lock_guard lock(impl_->mutex);
  for (const auto& folder : remove) (void)impl_->unwatch_locked(folder);
  std::size_t added = 0;
  for (const auto& folder : add)
    if (impl_->watch_locked(folder).ok()) ++added;
  return added;
}

std::size_t FolderWatcher::renew(const std::vector<std::filesystem::path>& folders) {
  std::lock_guard lock(impl_->mutex);
  std::size_t renewed = 0;
  for (const auto& folder : folders) {
    auto it = impl_->find(folder_key(folder));
    if (it != impl_->watched.end() && impl_->renew_locked(*it)) ++renewed;
  }
  return renewed;
}

std::vector<std::filesystem::path> FolderWatcher::watched() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::filesystem::path> out;
  out.reserve(impl_->watched.size());
  for (const auto& w : impl_->watched) out.push_back(w.folder);
  return out;
}

std::size_t FolderWatcher::budget_left() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->budget;
}

}  // namespace quendral

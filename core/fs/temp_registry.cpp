#include "core/fs/temp_registry.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/fs/temp_journal_line.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace fs = std::filesystem;

bool is_own_temp_name(std::string_view component) {
  if (component.empty() || component.front() != '.') return false;
  constexpr std::string_view kMark = ".quendral-tmp";
  if (component.find(".quendral-tmp-") != std::string_view::npos) return true;
  return component.size() >= kMark.size() &&
         component.substr(component.size() - kMark.size()) == kMark;
}

bool lies_in_own_temp_item(const fs::path& path) {
  for (const auto& part : path)
    if (is_own_temp_name(part.native())) return true;
  return false;
}

TempRegistry::TempRegistry(std::optional<fs::path> staging, pid_t pid)
    : staging_(std::move(staging)), pid_(pid), off_(!staging_) {}

TempRegistry::~TempRegistry() {
  if (fd_ >= 0) ::close(fd_);
}

bool TempRegistry::enabled() const {
  std::lock_guard lock(mutex_);
  return !off_;
}

bool TempRegistry::open_journal() {
  std::error_code ec;
  fs::create_directories(*staging_, ec);
  if (ec || ::chmod(staging_->c_str(), 0700) != 0) return false;
  const fs::path journal = *staging_ / std::to_string(pid_);
  int fd = ::open(journal.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void TempRegistry::add(const fs::path& folder) {
  // Folders inside a temporary item were covered when the item was made.
  if (lies_in_own_temp_item(folder)) return;
  std::lock_guard lock(mutex_);
  if (off_) return;
  if (fd_ < 0 && !open_journal()) {
    off_ = true;
    return;
  }
  if (!written_.insert(folder.native()).second) return;
  std::string line = temp_journal_line(folder);
  line += '\n';
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a lost line only means a leftover may stay
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

void register_temp_folder(const fs::path& folder) {
  if (lies_in_own_temp_item(folder)) return;
  // Made on first use, when the cache folder is known; kept for the life of
  // the process so that its lock on the journal lasts as long.
  static TempRegistry* registry = new TempRegistry(staging_dir(), getpid());
  registry->add(folder);
}

Status remove_file_owned(fs::path&& path) {
  fs::path owned = std::move(path);
  if (::unlink(owned.c_str()) != 0) return Error::os(errno, owned.string());
  return {};
}

}  // namespace quendral

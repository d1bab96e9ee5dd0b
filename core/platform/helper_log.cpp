/*
 * Builds stamped log lines and writes them either to standard error or to the end of helper.log in
 * a given folder. Both ways share helper_log_line for the text and write_all for the output; only
 * the file route adds the process number. Failures to open or write are dropped silently, so
 * logging never reports an error to its caller.
 */
#include "core/platform/helper_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <unordered_set>

#include "core/platform/program_folders.h"
#include "core/platform/version.h"

namespace quendral {
namespace {

std::mutex& said_lock() {
  static std::mutex m;
  return m;
}
std::unordered_set<std::string>& said() {
  static std::unordered_set<std::string> texts;
  return texts;
}

// A write may take only part of the bytes, so the rest is offered again until none is left or a
// real error ends it.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string helper_log_line(std::string_view message, long long unix_seconds, std::optional<long> app_process) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  // Stays empty when the local time cannot be worked out; the line is then written without a
  // stamp.
  char stamp[64] = "";
  if (::localtime_r(&t, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = stamp;
  line += " quendral ";
  line += kProgramVersion;
  if (app_process) {
    line += " (app, process ";
    line += std::to_string(*app_process);
    line += ')';
  }
  line += ": ";
  line += message;
  line += '\n';
  return line;
}

void log_line(std::string_view message) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  write_all(STDERR_FILENO,
            helper_log_line(message, std::chrono::duration_cast<std::chrono::seconds>(now).count()));
}

void log_once(std::string text) {
  // Held across the write as well, so two threads with the same text cannot both find it unsaid.
  std::lock_guard lock(said_lock());
  if (said().count(text) != 0) return;
  log_line(text);
  said().insert(std::move(text));
}

void log_to_helper_log(const std::filesystem::path& folder, std::string_view message) {
  // Appending puts each write at the file's current end, also after trim_helper_log has emptied
  // it.
  const int fd = ::open((folder / "helper.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  write_all(fd, helper_log_line(message, std::chrono::duration_cast<std::chrono::seconds>(now).count(),
                                static_cast<long>(::getpid())));
  ::close(fd);
}

std::optional<std::filesystem::path> helper_log_path() {
  auto cache = app_cache_dir();
  if (!cache) return std::nullopt;
  return *cache / "helper.log";
}

void trim_helper_log(const std::filesystem::path& log, std::uint64_t limit) {
  const int fd = ::open(log.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat facts {};
  // A log of exactly the limit is kept; one byte more empties it entirely.
  if (::fstat(fd, &facts) == 0 && static_cast<std::uint64_t>(facts.st_size) > limit) {
    while (::ftruncate(fd, 0) != 0 && errno == EINTR) {
    }
  }
  ::close(fd);
}

}  // namespace quendral

/*
 * Writes stamped log lines to standard error, finds the log file's path and empties that file when
 * it has grown too large. log_once puts a process-wide list of texts, guarded by a mutex, in front
 * of log_line.
 */
#include "core/helper/helper_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <vector>

#include "core/platform/program_folders.h"
#include "core/platform/version.h"

namespace quendral::helper {
namespace {

// Carries on after partial writes and signals; any other failure drops the rest without a report.
void write_all_to_stderr(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::mutex& once_lock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& once_written() {
  static std::vector<std::string> texts;
  return texts;
}

}  // namespace

void log_line(std::string_view message) {
  char stamp[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // If the local time can't be had, the stamp stays empty and the line is still written.
  if (::localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line;
  line.reserve(message.size() + 48);
  line.append(stamp).append(" quendral ").append(kProgramVersion).append(": ").append(message).push_back('\n');
  write_all_to_stderr(line);
}

void log_once(std::string text) {
  // Held through the write too, so two threads with the same text can't both log it. The texts are
  // kept until the process ends.
  std::lock_guard guard(once_lock());
  auto& written = once_written();
  for (const std::string& known : written)
    if (known == text) return;
  log_line(text);
  written.push_back(std::move(text));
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
  // A file of exactly `limit` bytes is kept.
  if (::fstat(fd, &facts) == 0 && static_cast<std::uint64_t>(facts.st_size) > limit) {
    while (::ftruncate(fd, 0) != 0 && errno == EINTR) {
    }
  }
  ::close(fd);
}

}  // namespace quendral::helper

/*
 * Works out the room left under the inotify limit from the text of /proc alone. The numeric
 * folders owned by the user are walked, then each one's descriptors, and the watch lines of the
 * inotify ones are added up and taken from the limit. Nothing is cached, so each call reads /proc
 * afresh and gets a snapshot of processes that may come and go meanwhile.
 */
#include "core/platform/inotify_room.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

#include "core/platform/kernel_text.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

std::uint64_t count_of(std::string_view text, std::string_view word) {
  std::uint64_t n = 0;
  // The search resumes past each match, so `word` must not be empty or it would never advance.
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

bool is_process_folder(const fs::path& entry) {
  const std::string name = entry.filename().string();
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::optional<std::uint64_t> inotify_watch_limit(const fs::path& proc) {
  const std::string text = kernel_text(proc / "sys/fs/inotify/max_user_watches");
  std::uint64_t limit = 0;
  // Parsing stops at the first character that is no digit, so "8192\n" gives 8192; empty text is
  // an error and gives none.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), limit);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  return limit;
}

std::uint64_t inotify_watches_of_process(pid_t pid, const fs::path& proc) {
  const fs::path folder = proc / std::to_string(pid);
  std::uint64_t held = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder / "fd", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = fs::read_symlink(it->path(), ec);
    if (ec) {
      // The loop's condition tests `ec` too: left set, one descriptor closed during the walk would
      // end the count.
      ec.clear();
      continue;
    }
    if (target.native() != "anon_inode:inotify") continue;
    held += count_of(kernel_text(folder / "fdinfo" / it->path().filename()), "inotify wd:");
  }
  return held;
}

std::uint64_t inotify_watches_of_user(uid_t uid, const fs::path& proc) {
  std::uint64_t held = 0;
  std::error_code ec;
  for (fs::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_process_folder(it->path())) continue;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0 || st.st_uid != uid) continue;
    pid_t pid = 0;
    const std::string name = it->path().filename().string();
    std::from_chars(name.data(), name.data() + name.size(), pid);
    held += inotify_watches_of_process(pid, proc);
  }
  return held;
}

std::optional<std::uint64_t> inotify_watches_free() {
  const std::optional<std::uint64_t> limit = inotify_watch_limit();
  if (!limit) return std::nullopt;
  const std::uint64_t held = inotify_watches_of_user(::getuid());
  // Compared first because the subtraction is unsigned: 10 held of 8 would wrap to a huge number.
  return held >= *limit ? 0 : *limit - held;
}

}  // namespace quendral

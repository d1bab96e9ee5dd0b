/*
 * Reduces stat metadata to a comparable stamp, and checks a path by taking a fresh stamp and
 * comparing it with the kept one.
 */
#include "core/text/file_stamp.h"

namespace quendral {

FileStamp stamp_of(const struct stat& st) {
  FileStamp stamp;
  stamp.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  const struct timespec& t = st.st_mtim;
  if (t.tv_sec >= 0 && t.tv_nsec >= 0 && t.tv_nsec < 1'000'000'000) {
    stamp.seconds = static_cast<std::uint64_t>(t.tv_sec);
    stamp.nanoseconds = static_cast<std::uint32_t>(t.tv_nsec);
  }
  return stamp;
}

bool changed_on_disk(const std::filesystem::path& path, const FileStamp& stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  // Inequality, not "newer than": a file put back with an older time has changed too.
  return stamp_of(st) != stamp;
}

}  // namespace quendral

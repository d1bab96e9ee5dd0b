#include "core/config/config_edit_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/platform/atomic_write.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// Links followed before giving up on a chain, as the kernel does.
constexpr int kMaxLinks = 40;

// Rewrites an error of writing (which may name the temporary file) so that
// it names the file being edited.
Error naming(const Error& e, const fs::path& resolved) {
  if (e.kind() == ErrorKind::Io && e.io_kind() == IoKind::Os) return Error::os(e.os_code(), resolved.string());
  return e;
}

}  // namespace

std::mutex& config_edit_lock() {
  static std::mutex lock;
  return lock;
}

fs::path resolve_config_path(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (!ec) return real;
  // A dangling link: follow it by hand to the name it points at.
  fs::path at = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code sec;
    if (!fs::is_symlink(fs::symlink_status(at, sec))) return i == 0 ? path : at.lexically_normal();
    fs::path target = fs::read_symlink(at, ec);
    if (ec) return path;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return path;
}

Status write_config_text(const fs::path& resolved, std::string_view text) {
  struct stat old {};
  bool existed = ::stat(resolved.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // The new file is renamed over the old one, which the folder allows even
  // when the file itself is read-only; a read-only file means no changes.
  if (existed && ((old.st_mode & 0222) == 0 || ::access(resolved.c_str(), W_OK) != 0))
    return Error::os(EACCES, resolved.string());
  // A file that was there keeps the user's mode from the moment the new
  // one takes its name.
  Status st = existed ? write_file_atomically_with_mode(resolved, text, old.st_mode & 07777)
                      : write_file_atomically(resolved, text, false);
  if (!st) return naming(st.error(), resolved);
  return {};
}

}  // namespace quendral

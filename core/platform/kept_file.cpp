#include "core/platform/kept_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/base/owned_fd.h"

namespace quendral {

namespace {

Error not_plain(const std::filesystem::path& path) {
  return Error::message("file.not_plain", {{"path", path.string()}});
}

Error too_large(const std::filesystem::path& path, std::uint64_t cap) {
  return Error::message("file.too_large", {{"path", path.string()}, message_arg("limit", size_message(cap))});
}

}  // namespace

Result<std::optional<std::string>> read_kept_file(const std::filesystem::path& path, std::uint64_t cap,
                                                  KeptFileLinks links) {
  return read_kept_file_at(AT_FDCWD, path, cap, links);
}

Result<std::optional<std::string>> read_kept_file_at(int folder, const std::filesystem::path& path,
                                                     std::uint64_t cap, KeptFileLinks links) {
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (links == KeptFileLinks::Refuse) flags |= O_NOFOLLOW;
  OwnedFd fd(::openat(folder, path.c_str(), flags));
  if (!fd.is_open()) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return std::optional<std::string>();
    // O_NOFOLLOW meeting a link.
    if (err == ELOOP && links == KeptFileLinks::Refuse) return not_plain(path);
    return Error::os(err, path.string());
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error::os(errno, path.string());
  if (S_ISDIR(st.st_mode)) return Error::os(EISDIR, path.string());
  if (!S_ISREG(st.st_mode)) return not_plain(path);
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > cap) return too_large(path, cap);

  // The size the file had when opened sizes the buffer, one byte over: a
  // read that brings all of it and falls short of the buffer has met the
  // end, and no further read is asked to say so. A file that grows while it
  // is read still stops at the cap; one that says it is empty (the files of
  // /proc) is read until its end.
  const auto opened_size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  const std::uint64_t most = cap < UINT64_MAX ? cap + 1 : cap;  // one byte over the cap tells it was passed
  std::string text(static_cast<std::size_t>(std::min(opened_size + 1, most)), '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == text.size()) text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(most, have * 2 + 16384)));
    const ssize_t n = ::read(fd.get(), text.data() + have, text.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno, path.string());
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
    if (have > cap) return too_large(path, cap);
    if (have >= opened_size && have < text.size()) break;
  }
  text.resize(have);
  return std::optional<std::string>(std::move(text));
}

}  // namespace quendral

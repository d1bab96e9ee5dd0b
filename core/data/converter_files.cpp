/*
 * Helpers for the files of a conversion's work folder: listing what a tool left there and writing
 * new files into it. Writing goes through create_new_file, which first clears the name and then
 * insists on making the file itself. Failures come back as errors that carry the path.
 */
#include "core/data/converter_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace quendral {

namespace fs = std::filesystem;

std::vector<fs::path> sorted_files_in(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (const fs::directory_entry& entry : it) {
    // is_regular_file follows links, so a link to a file would pass without the second test.
    std::error_code type_ec;
    if (entry.is_regular_file(type_ec) && !entry.is_symlink(type_ec)) out.push_back(entry.path());
  }
  // Compares plain bytes, so the order does not depend on the locale: "page10" comes before
  // "page2".
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return out;
}

Error path_error_text(const fs::path& path, int error) { return Error::os(error, path.string()); }

Result<OwnedFd> create_new_file(const fs::path& path) {
  ::unlink(path.c_str());
  // The result of unlink is not looked at, since a missing name is the usual case; if something
  // could not be removed, O_EXCL makes this open fail.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return path_error_text(path, errno);
  return OwnedFd(fd);
}

Status write_new_file(const fs::path& path, std::string_view bytes) {
  Result<OwnedFd> file = create_new_file(path);
  if (!file) return std::move(file).error();
  // write may take fewer bytes than offered, so the loop goes on from `done`; a call interrupted
  // by a signal is simply repeated.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(file->get(), bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return path_error_text(path, errno);
    }
    done += static_cast<std::size_t>(put);
  }
  // Some file systems report a failed write only on close, so its result counts as well.
  if (const int closed = file->close(); closed != 0) return path_error_text(path, closed);
  return {};
}

}  // namespace quendral

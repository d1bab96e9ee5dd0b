/*
 * Copies an open file into a staging file in the target folder, then hard-links that under the
 * first free name. stage_bytes opens the staging file and fills it through copy_all;
 * place_under_free_name then tries the names. StagedBytes owns the descriptor and any hidden name
 * throughout, so every return cleans up the staging. It must lie on the targets' file system,
 * since a hard link cannot cross to another.
 */
#include "core/tools/free_name_placing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/platform/process_umask.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

enum class Copied { whole, failed, stopped };

// Reads from the current offset of `in` to its end. The stop is looked at before each piece of at
// most 64 KiB, and again after an interrupted read.
Copied copy_all(int in, int out, const StopFlag& stop) {
  char buffer[65536];
  for (;;) {
    if (stop.requested()) return Copied::stopped;
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) return Copied::whole;
    if (got < 0) {
      if (errno == EINTR) continue;
      return Copied::failed;
    }
    // A write may take less than it was given: of 65536 bytes read and 40000 written, the next
    // round offers the remaining 25536.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return Copied::failed;
      }
      done += put;
    }
  }
}

// The bytes in the target folder, not yet under a name.
struct StagedBytes {
  int fd = -1;
  fs::path hidden;  // empty for an unnamed file
  ~StagedBytes() {
    // After a successful link the file has two names, so removing the hidden one leaves the placed
    // file intact.
    if (!hidden.empty()) ::unlink(hidden.c_str());
    if (fd >= 0) ::close(fd);
  }
};

Status stage_bytes(int source, const fs::path& folder, const fs::path& shown, StagedBytes& staged,
                   const StopFlag& stop) {
  // Without O_EXCL, which would forbid linking the file later. Any failure here, whatever its
  // cause, leads to the hidden file.
  staged.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (staged.fd < 0) {
    std::string pattern = (folder / ".quendral-export-XXXXXX").string();
    // Replaces the X's in `pattern` itself, which then holds the real name. The file starts with
    // mode 0600, hence the change of mode below.
    staged.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (staged.fd < 0) return Error::os(errno, shown.string());
    staged.hidden = pattern;
    // The mask is read, never set and put back: other threads create
    // files meanwhile.
    ::fchmod(staged.fd, 0666 & ~process_umask());
  }
  switch (copy_all(source, staged.fd, stop)) {
    case Copied::whole:
      return {};
    case Copied::stopped:
      return Error::stopped();
    case Copied::failed:
      break;
  }
  return Error::os(errno ? errno : EIO, shown.string());
}

}  // namespace

Result<fs::path> place_under_free_name(int source, const std::function<fs::path()>& next_name, const StopFlag& stop) {
  const fs::path first = next_name();
  const fs::path folder = first.parent_path().empty() ? fs::path(".") : first.parent_path();
  StagedBytes staged;
  if (Status s = stage_bytes(source, folder, first, staged, stop); !s) return std::move(s).error();
  // The bytes are whole but under no name yet: a stop seen now still
  // leaves nothing behind.
  if (stop.requested()) return Error::stopped();
  const std::string self = "/proc/self/fd/" + std::to_string(staged.fd);
  fs::path target = first;
  for (int attempt = 0; attempt < kFreeNameAttempts; ++attempt) {
    // The first attempt uses the name already fetched, so next_name is called at most
    // kFreeNameAttempts times in all.
    if (attempt > 0) target = next_name();
    const int linked = staged.hidden.empty()
                           ? ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW)
                           : ::link(staged.hidden.c_str(), target.c_str());
    if (linked == 0) return target;
    // Only a taken name is worth another try; any other error ends the placing at once.
    if (errno != EEXIST) return Error::os(errno, target.string());
  }
  return Error::message("export.path_said", {{"path", first.string()}, message_arg("why", Message("err.no_file_name"))});
}

}  // namespace quendral

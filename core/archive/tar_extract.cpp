// Unpacking the tar family through the target folder's descriptor with our
// own tar reader over the decompressed stream.

#include "core/base/owned_fd.h"
#include "core/archive/tar_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/archive/archive_reader.h"
#include "core/archive/tar_reader.h"
#include "core/base/stop.h"
#include "core/fs/contained_path.h"
#include "core/fs/copy_engine.h"
#include "core/base/try.h"
#include "core/places/archive_entry.h"
#include "core/places/archive_suffixes.h"
#include "core/platform/process_umask.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBuffer = 65'536;

std::string join(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += '/';
    out += parts[i];
  }
  return out;
}

// The folder holding the last name of `parts`, walked from `root` without
// following a link; missing folders are made when `make` is set.
Result<OwnedFd> open_parent(int root, const std::vector<std::string>& parts, const fs::path& root_path, bool make) {
  OwnedFd current(::dup(root));
  if (current.get() < 0) return Error::os(errno, root_path.string());
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (make && ::mkdirat(current.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST)
      return Error::os(errno, (root_path / join(parts, i + 1)).string());
    OwnedFd next(::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return Error::os(errno, (root_path / join(parts, i + 1)).string());
    current = std::move(next);
  }
  return current;
}

// A reader's error as the unpack reports it; a stop stays a stop.
Error reader_error(Error e, const fs::path& archive) {
  if (e.is_stopped()) return e;
  return Error::io(IoKind::Other, Message("archive.failed", {{"archive", archive.string()}, error_arg("why", e)}));
}

void set_times(int fd, const TarMember& member) {
  if (!member.has_mtime) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(member.mtime);
  times[1].tv_nsec = 0;
  ::futimens(fd, times);
}

struct ExtractedFolder {
  std::vector<std::string> parts;
  std::string key;
  mode_t mode = 0755;
  bool has_time = false;
  struct timespec mtime {};
};

Status write_file(TarReader& reader, const TarMember& member, int root, const fs::path& root_path,
                  const fs::path& archive, const std::vector<std::string>& parts, mode_t umask) {
  auto parent = TRY(open_parent(root, parts, root_path, true));
  const std::string& name = parts.back();
  const fs::path shown = root_path / join(parts, parts.size());
  OwnedFd out(::openat(parent.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
  if (out.get() < 0) {
    if (errno == EEXIST) return err_exists(shown);
    return Error::os(errno, shown.string());
  }
  auto fail = [&](Error e) -> Status {
    // A file cut short by a stop does not stay half written.
    if (stop_requested()) {
      struct stat st {};
      if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(parent.get(), name.c_str(), 0);
    }
    return e;
  };
  std::vector<std::uint8_t> buffer(kReadBuffer);
  for (;;) {
    if (stop_requested()) return fail(stopped_io_error());
    auto got = reader.read_data(buffer);
    if (!got) return fail(reader_error(std::move(got).error(), archive));
    if (*got == 0) break;
    const std::uint8_t* bytes = buffer.data();
    std::size_t size = *got;
    while (size > 0) {
      ssize_t n = ::write(out.get(), bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(Error::os(errno, shown.string()));
      bytes += n;
      size -= static_cast<size_t>(n);
    }
  }
  ::fchmod(out.get(), member.mode & 0777 & ~umask);
  set_times(out.get(), member);
  return {};
}

Status write_hard_link(int root, const fs::path& root_path, const std::vector<std::string>& parts,
                       const std::vector<std::string>& target) {
  const fs::path shown = root_path / join(parts, parts.size());
  auto from = TRY(open_parent(root, target, root_path, false));
  struct stat st {};
  if (::fstatat(from.get(), target.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Error::os(errno, (root_path / join(target, target.size())).string());
  // Only files this unpack wrote can be linked to; never a folder or a link.
  if (!S_ISREG(st.st_mode)) return Error::os(EPERM, shown.string());
  auto parent = open_parent(root, parts, root_path, true);
  if (!parent) return std::move(parent).error();
  if (::linkat(from.get(), target.back().c_str(), parent->get(), parts.back().c_str(), 0) != 0) {
    if (errno == EEXIST) return err_exists(shown);
    return Error::os(errno, shown.string());
  }
  return {};
}

Status apply_folder(int root, const fs::path& root_path, const ExtractedFolder& folder) {
  const fs::path shown = root_path / folder.key;
  auto parent = TRY(open_parent(root, folder.parts, root_path, true));
  const char* name = folder.parts.back().c_str();
  if (::mkdirat(parent.get(), name, 0700) != 0 && errno != EEXIST) return Error::os(errno, shown.string());
  OwnedFd dir(::openat(parent.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return Error::os(errno, shown.string());
  ::fchmod(dir.get(), folder.mode);
  if (folder.has_time) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = folder.mtime;
    ::futimens(dir.get(), times);
  }
  return {};
}

// "." or "./": the archive's own top, which every unpack has already.
bool is_root_itself(std::string_view name) {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  while (name.starts_with("./")) name.remove_prefix(2);
  return name.empty() || name == ".";
}

}  // namespace

Status extract_tar(const fs::path& archive, ArchiveKind kind, const fs::path& root, MembersLeftOut* left_out) {
  MembersLeftOut ignored;
  MembersLeftOut& counted = left_out != nullptr ? *left_out : ignored;
  // The user's umask applies as it does to every file the program makes: a
  // member marked 0777 must not become writable by everyone.
  const mode_t umask = process_umask();
  auto stream = TRY(open_archive_reader(archive, kind, nullptr));
  TarReader reader(*stream);
  OwnedFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root_fd.get() < 0) return Error::os(errno, root.string());

  std::vector<ExtractedFolder> folders;
  for (;;) {
    auto next = reader.next();
    if (!next) return reader_error(std::move(next).error(), archive);
    if (!*next) break;
    const TarMember& member = **next;
    const std::string& name = member.path;
    auto parts = contained_path_parts(name);
    if (!parts) {
      // Absolute, "..", or the folder itself: not written. The folder
      // itself ("./") is no member that was left out.
      if (!is_root_itself(name)) ++counted.outside;
      continue;
    }

    if (member.type == '1') {
      auto target = contained_path_parts(member.link);
      if (!target) {
        ++counted.outside;  // a link that would reach outside: not written
        continue;
      }
      if (auto s = write_hard_link(root_fd.get(), root, *parts, *target); !s) return s;
      continue;
    }
    switch (member.type) {
      case '0':
      case '7':
        if (auto s = write_file(reader, member, root_fd.get(), root, archive, *parts, umask); !s) return s;
        break;
      case '5': {
        ExtractedFolder folder;
        folder.key = join(*parts, parts->size());
        folder.parts = std::move(*parts);
        folder.mode = member.mode & 0777 & ~umask;
        if (member.has_mtime) {
          folder.has_time = true;
          folder.mtime.tv_sec = static_cast<time_t>(member.mtime);
          folder.mtime.tv_nsec = 0;
        }
        folders.push_back(std::move(folder));
        break;
      }
      default:
        ++counted.special;  // symbolic links, devices, fifos, sparse files: skipped
        break;
    }
  }
  // Deepest first: a path sorts after every proper prefix of it.
  std::sort(folders.begin(), folders.end(), [](const ExtractedFolder& a, const ExtractedFolder& b) { return a.key > b.key; });
  for (const ExtractedFolder& folder : folders)
    if (auto s = apply_folder(root_fd.get(), root, folder); !s) return s;
  return {};
}

}  // namespace quendral

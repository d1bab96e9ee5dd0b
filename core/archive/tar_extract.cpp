// Unpacking the tar family through the target folder's descriptor with
// libarchive as the reader of the stream.

#include "core/base/owned_fd.h"
#include "core/archive/tar_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/stop.h"
#include "core/fs/contained_path.h"
#include "core/fs/copy_engine.h"
#include "core/archive/loaded_archive.h"
#include "core/base/try.h"
#include "core/places/place_services.h"
#include "core/platform/process_umask.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBuffer = 65'536;

// The archive file, read through the stop flag of the calling thread.
struct StreamSource {
  const ArchiveLibrary* lib = nullptr;
  int fd = -1;
  bool stopped = false;
  std::vector<char> buffer = std::vector<char>(kReadBuffer);
};

la_ssize_t read_source(struct archive* a, void* data, const void** block) {
  auto* src = static_cast<StreamSource*>(data);
  if (stop_requested()) {
    src->stopped = true;
    src->lib->archive_set_error(a, EINTR, "stopped");
    return -1;
  }
  for (;;) {
    ssize_t n = ::read(src->fd, src->buffer.data(), src->buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      src->lib->archive_set_error(a, errno, "%s", std::strerror(errno));
      return -1;
    }
    *block = src->buffer.data();
    return n;
  }
}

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

Error reader_error(struct archive* a, const StreamSource& src, const fs::path& archive) {
  if (src.stopped) return stopped_io_error();
  const char* text = src.lib->archive_error_string(a);
  return Error::io(IoKind::Other, Message("archive.failed", {{"archive", archive.string()},
                                                          text != nullptr ? MessageArg{"why", text}
                                                                          : message_arg("why", Message("archive.damaged"))}));
}

void set_times(const ArchiveLibrary& lib, int fd, struct archive_entry* entry) {
  if (!lib.archive_entry_mtime_is_set(entry)) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = lib.archive_entry_mtime(entry);
  times[1].tv_nsec = lib.archive_entry_mtime_nsec(entry);
  ::futimens(fd, times);
}

struct ExtractedFolder {
  std::vector<std::string> parts;
  std::string key;
  mode_t mode = 0755;
  bool has_time = false;
  struct timespec mtime {};
};

Status write_file(struct archive* a, struct archive_entry* entry, const StreamSource& src, int root,
                  const fs::path& root_path, const fs::path& archive, const std::vector<std::string>& parts,
                  mode_t umask) {
  const ArchiveLibrary& lib = *src.lib;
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
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int r = lib.archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return fail(reader_error(a, src, archive));
    const char* bytes = static_cast<const char*>(block);
    while (size > 0) {
      ssize_t n = ::pwrite(out.get(), bytes, size, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(Error::os(errno, shown.string()));
      bytes += n;
      size -= static_cast<size_t>(n);
      offset += n;
    }
  }
  // A sparse file may end in a hole.
  if (lib.archive_entry_size_is_set(entry) && ::ftruncate(out.get(), lib.archive_entry_size(entry)) != 0)
    return fail(Error::os(errno, shown.string()));
  ::fchmod(out.get(), lib.archive_entry_perm(entry) & 0777 & ~umask);
  set_times(lib, out.get(), entry);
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

bool open_stream(const ArchiveReader& reader, ArchiveKind kind) {
  const ArchiveLibrary& lib = reader.lib;
  switch (kind) {
    case ArchiveKind::TarGz: lib.archive_read_support_filter_gzip(reader.handle); break;
    case ArchiveKind::TarBz2: lib.archive_read_support_filter_bzip2(reader.handle); break;
    case ArchiveKind::TarXz: lib.archive_read_support_filter_xz(reader.handle); break;
    case ArchiveKind::TarZst: lib.archive_read_support_filter_zstd(reader.handle); break;
    case ArchiveKind::Tar: break;
    default: return false;
  }
  lib.archive_read_support_format_tar(reader.handle);
  return true;
}

// Opens `archive` of `kind` for reading through `reader`, fed from `file`
// by `src`; both must outlive the reading.
Status open_tar_reading(const ArchiveLibrary& lib, ArchiveReader& reader, OwnedFd& file, StreamSource& src,
                        const fs::path& archive, ArchiveKind kind) {
  if (!open_stream(reader, kind))
    return Error::io(IoKind::InvalidInput, Message("archive.not_readable", {{"path", archive.string()}}));
  file = OwnedFd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.is_open()) return Error::os(errno, archive.string());
  src.lib = &lib;
  src.fd = file.get();
  if (lib.archive_read_open(reader.handle, &src, nullptr, read_source, nullptr) != ARCHIVE_OK)
    return reader_error(reader.handle, src, archive);
  return {};
}

}  // namespace

Result<std::vector<ArchiveEntry>> list_tar_entries(const fs::path& archive, ArchiveKind kind) {
  auto loaded = TRY(archive_library());
  const ArchiveLibrary& lib = *loaded;
  ArchiveReader reader(lib);
  OwnedFd file;
  StreamSource src;
  if (Status opened = open_tar_reading(lib, reader, file, src, archive, kind); !opened) return opened.error();
  std::vector<ArchiveEntry> entries;
  for (;;) {
    struct archive_entry* entry = nullptr;
    int r = lib.archive_read_next_header(reader.handle, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return reader_error(reader.handle, src, archive);
    ArchiveEntry e;
    const char* name = lib.archive_entry_pathname(entry);
    e.path = name != nullptr ? name : "";
    e.is_folder = lib.archive_entry_filetype(entry) == AE_IFDIR;
    while (e.path.size() > 1 && e.path.back() == '/') e.path.pop_back();
    e.size = lib.archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(lib.archive_entry_size(entry)) : 0;
    e.mtime = lib.archive_entry_mtime(entry);
    entries.push_back(std::move(e));
  }
  return entries;
}

Status extract_tar(const fs::path& archive, ArchiveKind kind, const fs::path& root, MembersLeftOut* left_out) {
  MembersLeftOut ignored;
  MembersLeftOut& counted = left_out != nullptr ? *left_out : ignored;
  // The user's umask applies as it does to every file the program makes: a
  // member marked 0777 must not become writable by everyone.
  const mode_t umask = process_umask();
  auto loaded = TRY(archive_library());
  const ArchiveLibrary& lib = *loaded;
  ArchiveReader reader(lib);
  OwnedFd file;
  StreamSource src;
  TRY(open_tar_reading(lib, reader, file, src, archive, kind));
  OwnedFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root_fd.get() < 0) return Error::os(errno, root.string());

  std::vector<ExtractedFolder> folders;
  for (;;) {
    struct archive_entry* entry = nullptr;
    int r = lib.archive_read_next_header(reader.handle, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return reader_error(reader.handle, src, archive);
    const char* name = lib.archive_entry_pathname(entry);
    auto parts = contained_path_parts(name != nullptr ? name : "");
    if (!parts) {
      // Absolute, "..", or the folder itself: not written. The folder
      // itself ("./") is no member that was left out.
      if (!is_root_itself(name != nullptr ? name : "")) ++counted.outside;
      continue;
    }

    if (const char* link = lib.archive_entry_hardlink(entry); link != nullptr) {
      auto target = contained_path_parts(link);
      if (!target) {
        ++counted.outside;  // a link that would reach outside: not written
        continue;
      }
      if (auto s = write_hard_link(root_fd.get(), root, *parts, *target); !s) return s;
      continue;
    }
    switch (lib.archive_entry_filetype(entry)) {
      case AE_IFREG:
        if (auto s = write_file(reader.handle, entry, src, root_fd.get(), root, archive, *parts, umask); !s) return s;
        break;
      case AE_IFDIR: {
        ExtractedFolder folder;
        folder.key = join(*parts, parts->size());
        folder.parts = std::move(*parts);
        folder.mode = lib.archive_entry_perm(entry) & 0777 & ~umask;
        if (lib.archive_entry_mtime_is_set(entry)) {
          folder.has_time = true;
          folder.mtime.tv_sec = lib.archive_entry_mtime(entry);
          folder.mtime.tv_nsec = lib.archive_entry_mtime_nsec(entry);
        }
        folders.push_back(std::move(folder));
        break;
      }
      default:
        ++counted.special;  // links, devices, fifos: skipped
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

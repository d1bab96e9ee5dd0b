// Writing new tar-family archives with libarchive.

#include "core/archive/tar_pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "core/base/stop.h"
#include "core/fs/copy_engine.h"
#include "core/archive/loaded_archive.h"
#include "core/base/try.h"
#include "core/places/place_services.h"
#include "core/fs/temp_registry.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_pack_counter{0};

Error writer_error(const ArchiveWriter& writer, const fs::path& archive) {
  const char* text = writer.lib.archive_error_string(writer.handle);
  return Error::io(IoKind::Other, Message("archive.failed", {{"archive", archive.string()},
                                                          text != nullptr ? MessageArg{"why", text}
                                                                          : message_arg("why", Message("archive.not_written"))}));
}

Status add_filter(const ArchiveWriter& writer, ArchiveKind kind) {
  const ArchiveLibrary& lib = writer.lib;
  struct archive* a = writer.handle;
  int r = ARCHIVE_OK;
  switch (kind) {
    case ArchiveKind::TarGz: r = lib.archive_write_add_filter_gzip(a); break;
    case ArchiveKind::TarBz2: r = lib.archive_write_add_filter_bzip2(a); break;
    case ArchiveKind::TarXz: r = lib.archive_write_add_filter_xz(a); break;
    case ArchiveKind::TarZst: r = lib.archive_write_add_filter_zstd(a); break;
    case ArchiveKind::Tar: break;
    default: return Error::io(IoKind::InvalidInput, Message("archive.not_tar"));
  }
  if (r != ARCHIVE_OK) return Error::io(IoKind::Other, Message("archive.no_compression"));
  return {};
}

Status write_member(const ArchiveWriter& writer, const OpItem& member, const fs::path& archive) {
  TRY(check_stop());
  const ArchiveLibrary& lib = writer.lib;
  struct archive* a = writer.handle;
  ArchiveEntryHandle entry(lib);
  if (!member.source) {
    std::string name = member.name;
    if (name.empty() || name.back() != '/') name += '/';
    lib.archive_entry_set_pathname(entry.handle, name.c_str());
    lib.archive_entry_set_filetype(entry.handle, AE_IFDIR);
    lib.archive_entry_set_perm(entry.handle, 0755);
    lib.archive_entry_set_mtime(entry.handle, std::time(nullptr), 0);
    if (lib.archive_write_header(a, entry.handle) != ARCHIVE_OK) return writer_error(writer, archive);
    return {};
  }
  const fs::path& source = *member.source;
  int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Error::os(errno, source.string());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error::os(errno, source.string());
  if (!S_ISREG(st.st_mode)) return fs_error(IoKind::Other, Message("err.special_file", {{"path", source.string()}}));
  lib.archive_entry_set_pathname(entry.handle, member.name.c_str());
  lib.archive_entry_set_filetype(entry.handle, AE_IFREG);
  lib.archive_entry_set_perm(entry.handle, st.st_mode & 07777);
  lib.archive_entry_set_size(entry.handle, st.st_size);
  lib.archive_entry_set_mtime(entry.handle, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (lib.archive_write_header(a, entry.handle) != ARCHIVE_OK) return writer_error(writer, archive);
  std::vector<char> buffer(kCopyChunk);
  std::int64_t left = st.st_size;
  while (left > 0) {
    TRY(check_stop());
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::os(errno, source.string());
    if (n == 0) break;  // shrank meanwhile: the archive writer pads the rest
    if (lib.archive_write_data(a, buffer.data(), static_cast<size_t>(n)) < 0) return writer_error(writer, archive);
    left -= n;
  }
  return {};
}

}  // namespace

Status write_tar_archive(const fs::path& archive, ArchiveKind kind, const std::vector<OpItem>& members) {
  struct stat existing {};
  if (::lstat(archive.c_str(), &existing) == 0) return err_exists(archive);
  // Before the temporary file is made: without the library nothing is written.
  auto loaded = TRY(archive_library());
  const ArchiveLibrary& lib = *loaded;
  fs::path folder = archive.parent_path();
  if (folder.empty()) folder = ".";
  register_temp_folder(folder);
  const fs::path temp = folder / ("." + archive.filename().native() + "-" + std::to_string(g_pack_counter++) + "." +
                                  std::to_string(::getpid()) + ".quendral-tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Error::os(errno, temp.string());

  Status written = [&]() -> Status {
    ArchiveWriter writer(lib);
    lib.archive_write_set_format_pax_restricted(writer.handle);
    if (auto s = add_filter(writer, kind); !s) return s;
    if (lib.archive_write_open_fd(writer.handle, fd) != ARCHIVE_OK) return writer_error(writer, archive);
    for (const OpItem& member : members)
      if (auto s = write_member(writer, member, archive); !s) return s;
    if (lib.archive_write_close(writer.handle) != ARCHIVE_OK) return writer_error(writer, archive);
    if (::fsync(fd) != 0) return Error::os(errno, temp.string());
    return {};
  }();
  ::close(fd);
  if (written) {
    written = rename_no_replace(temp, archive);
    if (!written && io_kind_of(written.error()) == IoKind::AlreadyExists) written = err_exists(archive);
  }
  if (!written) ::unlink(temp.c_str());
  return written;
}

}  // namespace quendral

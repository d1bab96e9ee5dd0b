// Writing new tar-family archives with libarchive.

#include "core/fs/tar_pack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "core/base/stop.h"
#include "core/fs/copy_engine.h"
#include "core/fs/place_services.h"
#include "core/fs/temp_registry.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Keeps temporary names apart within the process, while the process id keeps processes apart. The
// first archive "a.tar" packed by process 42 is written as ".a.tar-0.42.quendral-tmp".
std::atomic<std::uint64_t> g_pack_counter{0};

struct Writer {
  struct archive* a = archive_write_new();
  ~Writer() { archive_write_free(a); }
};

struct EntryGuard {
  struct archive_entry* e = archive_entry_new();
  ~EntryGuard() { archive_entry_free(e); }
};

// The text belongs to the archive object, so it is copied into the error before the writer is
// freed.
Error writer_error(struct archive* a, const fs::path& archive) {
  const char* text = archive_error_string(a);
  return Error::io(IoKind::Other, archive.string() + ": " + (text != nullptr ? text : "could not be written"));
}

Status add_filter(struct archive* a, ArchiveKind kind) {
  int r = ARCHIVE_OK;
  switch (kind) {
    case ArchiveKind::TarGz: r = archive_write_add_filter_gzip(a); break;
    case ArchiveKind::TarBz2: r = archive_write_add_filter_bzip2(a); break;
    case ArchiveKind::TarXz: r = archive_write_add_filter_xz(a); break;
    case ArchiveKind::TarZst: r = archive_write_add_filter_zstd(a); break;
    case ArchiveKind::Tar: break;
    default: return Error::io(IoKind::InvalidInput, "not a tar archive");
  }
  // libarchive answers ARCHIVE_WARN when it would have to run an external program for the
  // compression; that is refused here too.
  if (r != ARCHIVE_OK) return Error::io(IoKind::Other, "compression not available");
  return {};
}

// Adds one header and, for a file, its data. A member without a source becomes a folder entry, its
// name ending in "/", and needs no data. The stop flag is asked before each member and each chunk.
Status write_member(struct archive* a, const OpItem& member, const fs::path& archive) {
  if (auto s = check_stop(); !s) return s;
  EntryGuard entry;
  if (!member.source) {
    std::string name = member.name;
    if (name.empty() || name.back() != '/') name += '/';
    archive_entry_set_pathname(entry.e, name.c_str());
    archive_entry_set_filetype(entry.e, AE_IFDIR);
    archive_entry_set_perm(entry.e, 0755);
    archive_entry_set_mtime(entry.e, std::time(nullptr), 0);
    if (archive_write_header(a, entry.e) != ARCHIVE_OK) return writer_error(a, archive);
    return {};
  }
  const fs::path& source = *member.source;
  // O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK keeps the open from hanging on
  // a FIFO without a writer, which the type check below then turns away.
  int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Error::os(errno, source.string());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Asked of the open descriptor, so type, size and data come from one file even if the path is
  // replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error::os(errno, source.string());
  if (!S_ISREG(st.st_mode)) return fs_error(IoKind::Other, Message("err.special_file", {{"path", source.string()}}));
  archive_entry_set_pathname(entry.e, member.name.c_str());
  archive_entry_set_filetype(entry.e, AE_IFREG);
  archive_entry_set_perm(entry.e, st.st_mode & 07777);
  archive_entry_set_size(entry.e, st.st_size);
  archive_entry_set_mtime(entry.e, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (archive_write_header(a, entry.e) != ARCHIVE_OK) return writer_error(a, archive);
  std::vector<char> buffer(kCopyChunk);
  // The header has already fixed the entry at st_size bytes, so reading stops there even when the
  // file grows.
  std::int64_t left = st.st_size;
  while (left > 0) {
    if (auto s = check_stop(); !s) return s;
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::os(errno, source.string());
    if (n == 0) break;  // shrank meanwhile: the archive writer pads the rest
    if (archive_write_data(a, buffer.data(), static_cast<size_t>(n)) < 0) return writer_error(a, archive);
    left -= n;
  }
  return {};
}

}  // namespace

Status write_tar_archive(const fs::path& archive, ArchiveKind kind, const std::vector<OpItem>& members) {
  struct stat existing {};
  // An early refusal before any work is done; lstat makes a dangling link count as taken too. A
  // name that appears during the writing is caught by the rename at the end.
  if (::lstat(archive.c_str(), &existing) == 0) return err_exists(archive);
  fs::path folder = archive.parent_path();
  if (folder.empty()) folder = ".";
  // Recorded before the temporary file exists, so that a killed run leaves a trace for the later
  // clean-up.
  register_temp_folder(folder);
  const fs::path temp = folder / ("." + archive.filename().native() + "-" + std::to_string(g_pack_counter++) + "." +
                                  std::to_string(::getpid()) + ".quendral-tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Error::os(errno, temp.string());

  Status written = [&]() -> Status {
    // Local to the lambda, so that it is freed before the descriptor is closed: freeing an archive
    // still open after an error may write to it.
    Writer writer;
    archive_write_set_format_pax_restricted(writer.a);
    if (auto s = add_filter(writer.a, kind); !s) return s;
    if (archive_write_open_fd(writer.a, fd) != ARCHIVE_OK) return writer_error(writer.a, archive);
    for (const OpItem& member : members)
      if (auto s = write_member(writer.a, member, archive); !s) return s;
    if (archive_write_close(writer.a) != ARCHIVE_OK) return writer_error(writer.a, archive);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete archive.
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

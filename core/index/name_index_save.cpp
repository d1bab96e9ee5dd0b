// Writing index.bin: the layout of name_index_file.h, through a buffer, into
// a temporary file of this process's own that replaces the old file by a
// rename only once it is complete and on disk.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/platform/atomic_write.h"
#include "core/platform/private_dir.h"
#include "core/index/name_index_file.h"
#include "core/platform/helper_log.h"

namespace quendral {
namespace {

// Turns a name index into one sequence of bytes, in memory or on disk, and can then swap the
// index's big arrays for mappings of the file just written. layout_of computes the offsets and
// write_layout emits the bytes in the same order, so a field added to one must be added to the
// other. A save writes, syncs and renames a temporary file; the descriptor it hands back is what
// read_in_place maps, with offsets recomputed from the unchanged index.
static_assert(sizeof(NameEntry) == 12, "an entry in memory is laid out as in the file");

// The separator goes between texts only, so an empty list and a list of one empty text both give
// no bytes.
std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) text += '\0';
    text += texts[i];
  }
  return text;
}

// Where the pieces of an index's file lie: the roots padded with NULs so
// that the entries begin at a multiple of 4 bytes.
struct Layout {
  std::string roots;
  std::string exclusions;
  std::size_t entries_at = 0;
  std::size_t names_at = 0;
  std::size_t folded_at = 0;
  std::size_t size = 0;  // of the whole file
};

Layout layout_of(const NameIndex& index) {
  Layout layout{joined(index.roots), joined(index.exclusions)};
  // Measured anew on each call, so the loop sees its own padding: a header of 30 bytes gets two
  // NULs and ends at 32. The last 8 bytes are the entry and name counts.
  const auto header = [&] { return kNameIndexMagic.size() + 4 + layout.roots.size() + 4 + layout.exclusions.size() + 8; };
  while (header() % alignof(NameEntry) != 0) layout.roots += '\0';
  layout.entries_at = header();
  layout.names_at = layout.entries_at + 12 * index.entries.size();
  // After the names come the 4-byte stamp count, 20 bytes a stamp, the tag and the 4-byte length
  // of the folded names.
  layout.folded_at = layout.names_at + index.names.size() + 4 + 20 * index.archive_stamps.size() +
                     kFoldedNamesTag.size() + 4;
  layout.size = layout.folded_at + index.lower_names.size() + 16;
  return layout;
}

// Appends the layout to a sink: a text in memory, or a file through a
// buffer of 8 KiB.
template <class Sink>
void write_layout(const NameIndex& index, Sink& out) {
  // Writes the low byte first, so a 32-bit 258 becomes 02 01 00 00. The argument's type sets the
  // width, which is why the callers cast.
  const auto number = [&](auto value) {
    char bytes[sizeof value];
    for (std::size_t i = 0; i < sizeof value; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    out.append(std::string_view(bytes, sizeof value));
  };
  const Layout layout = layout_of(index);
  out.append(kNameIndexMagic);
  // This length includes the padding NULs.
  number(static_cast<std::uint32_t>(layout.roots.size()));
  out.append(layout.roots);
  number(static_cast<std::uint32_t>(layout.exclusions.size()));
  out.append(layout.exclusions);
  number(static_cast<std::uint32_t>(index.entries.size()));
  number(static_cast<std::uint32_t>(index.names.size()));
  for (const NameEntry& e : index.entries) {
    number(e.parent);
    number(e.name_offset);
    number(e.name_length);
    number(static_cast<std::uint16_t>(e.flags));
  }
  out.append(index.names);
  number(static_cast<std::uint32_t>(index.archive_stamps.size()));
  for (const auto& [entry, stamp] : index.archive_stamps) {
    number(entry);
    number(stamp.size);
    number(stamp.modified_ns);
  }
  out.append(kFoldedNamesTag);
  number(static_cast<std::uint32_t>(index.lower_names.size()));
  out.append(index.lower_names);
  // Without a build stamp a default one is written, since the layout counts these 16 bytes in any
  // case.
  const BuildStamp build = index.build_stamp.value_or(BuildStamp{});
  number(build.start);
  number(build.duration_ms);
}

struct TextSink {
  std::string text;
  void append(std::string_view bytes) { text += bytes; }
};

// Borrows the descriptor and has no flush on destruction: the caller must call flush() last. The
// first error sticks, and later bytes are dropped.
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  void append(std::string_view bytes) {
    while (!bytes.empty() && error_ == 0) {
      const std::size_t room = sizeof buffer_ - used_;
      const std::size_t n = std::min(room, bytes.size());
      std::memcpy(buffer_ + used_, bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
      // A full buffer is emptied at once, so the next round has room; with none, n would be 0 and
      // the loop would not end.
      if (used_ == sizeof buffer_) flush();
    }
  }
  // The first error of any write, or 0.
  int flush() {
    std::size_t at = 0;
    while (at < used_ && error_ == 0) {
      const ssize_t n = ::write(fd_, buffer_ + at, used_ - at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno;
      else at += static_cast<std::size_t>(n);
    }
    used_ = 0;
    return error_;
  }

 private:
  int fd_;
  int error_ = 0;
  std::size_t used_ = 0;
  char buffer_[8 * 1024];
};

Error os_error(int code, const std::filesystem::path& path) { return Error::os(code, path.string()); }

// Closes fd on success and failure alike; `written` receives a duplicate.
Status write_temporary(const NameIndex& index, const std::filesystem::path& temporary, int fd, OwnedFd* written) {
  FileSink sink(fd);
  write_layout(index, sink);
  int error = sink.flush();
  // Synced before the caller's rename, so that the final name does not come to stand for data
  // still unwritten.
  if (error == 0) {
    int synced;
    do {
      synced = ::fsync(fd);
    } while (synced != 0 && errno == EINTR);
    if (synced != 0) error = errno;
  }
  if (error == 0 && written != nullptr) {
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) error = errno;
    else *written = OwnedFd(kept);
  }
  // An interrupted close is no failure: the data is already synced, and on Linux the descriptor is
  // gone, so a retry could close another file.
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) return os_error(error, temporary);
  return {};
}

}  // namespace

std::string name_index_bytes(const NameIndex& index) {
  TextSink sink;
  write_layout(index, sink);
  return std::move(sink.text);
}

Status write_name_index(const NameIndex& index, const std::filesystem::path& path, OwnedFd* written) {
  const std::filesystem::path folder = path.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return os_error(ec.value(), folder);
  if (::chmod(folder.c_str(), 0700) != 0) return os_error(errno, folder);
  // A name of this save's own: a helper and a program saving at the same
  // time never write into one temporary file.
  std::filesystem::path temporary;
  int fd = -1;
  // A few names, in case a crashed process of the same id left one behind.
  for (int tries = 0; tries < 16 && fd < 0; ++tries) {
    temporary = next_atomic_temp_path(path);
    // O_EXCL refuses a name that exists, even as a link. Reading is asked for too because the kept
    // descriptor is mapped later.
    fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return os_error(errno, temporary);
  OwnedFd kept;
  Status done = write_temporary(index, temporary, fd, written != nullptr ? &kept : nullptr);
  if (done) done = create_private_dir(folder, temporary.filename());
  if (done && ::rename(temporary.c_str(), path.c_str()) != 0) done = os_error(errno, path);
  // The caller gets the descriptor only after the rename succeeded, never one of a discarded file.
  if (!done) ::unlink(temporary.c_str());
  else if (written != nullptr) *written = std::move(kept);
  return done;
}

// The index must be unchanged since it was saved to fd, and the caller must keep readers out while
// the arrays are swapped.
bool read_in_place(NameIndex& index, int fd) {
  const Layout layout = layout_of(index);
  MappedFileStamp stamp = MappedFileStamp::of(fd);
  struct stat st {};
  // A file of another length does not match these offsets, and reading a mapped page past its end
  // would fault.
  if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != layout.size) return false;
  IndexArray<NameEntry> entries;
  IndexText names, folded;
  // Mapped into locals first, so a failure leaves the index with its own copies.
  if (!entries.region().map(fd, layout.entries_at, index.entries.size() * sizeof(NameEntry)) ||
      !names.region().map(fd, layout.names_at, index.names.size()) ||
      !folded.region().map(fd, layout.folded_at, index.lower_names.size()))
    return false;
  index.entries = std::move(entries);
  index.names = std::move(names);
  index.lower_names = std::move(folded);
  index.mapped_file = std::move(stamp);
  return true;
}

// A failed save is not returned: a caller that passed `written` sees it by the descriptor staying
// as it was.
void save_name_index(const NameIndex& index, const std::filesystem::path& path, bool log_failure, OwnedFd* written) {
  Status saved = write_name_index(index, path, written);
  if (saved || !log_failure) return;
  const Error& error = saved.error();
  const std::string why =
      error.kind() == ErrorKind::Io && error.io_kind() == IoKind::Os && error.os_code() != 0
          ? std::system_category().message(error.os_code())
          : error.debug_text();
  log_once("the file-name index is not saved to " + path.string() + ": " + why);
}

}  // namespace quendral

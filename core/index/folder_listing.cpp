/*
 * Reads folders in three ways: through a callback, as a collected list that keeps the folder open,
 * or entry by entry from the kernel's records in a reused buffer. The first two settle an entry's
 * type at once, with an extra fstatat where the file system gives none. The third hands the
 * missing type on, so its caller decides whether the lookup is worth it. None of them sorts, and a
 * read error partway ends the listing like its normal end.
 */
#include "core/index/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace quendral {

ListedEntry::Kind kind_of_mode(unsigned mode) {
  if (S_ISDIR(mode)) return ListedEntry::Kind::Folder;
  if (S_ISREG(mode)) return ListedEntry::Kind::File;
  if (S_ISLNK(mode)) return ListedEntry::Kind::Link;
  return ListedEntry::Kind::Other;
}

namespace {

// Big enough for a folder of a few thousand entries in one read.
constexpr std::size_t kListingBufferBytes = 256 * 1024;

// The type the listing gives, or the entry's own (links not followed).
ListedEntry::Kind kind_of_entry(int folder_fd, const dirent& d) {
  switch (d.d_type) {
    case DT_DIR: return ListedEntry::Kind::Folder;
    case DT_REG: return ListedEntry::Kind::File;
    case DT_LNK: return ListedEntry::Kind::Link;
    case DT_UNKNOWN: {
      // Some file systems leave the type out of the listing. An entry that vanished since it was
      // listed fails here and becomes Other.
      struct stat st {};
      if (::fstatat(folder_fd, d.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) return kind_of_mode(st.st_mode);
      return ListedEntry::Kind::Other;
    }
    default: return ListedEntry::Kind::Other;
  }
}

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

ListedFolder::~ListedFolder() {
  if (fd >= 0) ::close(fd);
}

bool read_folder_entries(const std::string& folder,
                         const std::function<void(std::string_view name, ListedEntry::Kind kind)>& visit) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  const int fd = ::dirfd(dir);
  while (const dirent* d = ::readdir(dir))
    if (!is_dot_or_dot_dot(d->d_name)) visit(d->d_name, kind_of_entry(fd, *d));
  ::closedir(dir);
  return true;
}

std::optional<ListedFolder> list_folder_entries(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The stream reads through its own descriptor, so that `fd` stays open
  // for the caller after the stream is closed.
  const int stream_fd = ::dup(fd);
  // The duplicate shares its read position with `fd`, so after the loop `fd` stands at the end of
  // the listing. That does not matter to fstatat, but reading the folder again through `fd` would
  // need a rewind first.
  DIR* dir = stream_fd < 0 ? nullptr : ::fdopendir(stream_fd);
  if (dir == nullptr) {
    // closedir would close this descriptor, but without a stream it has to be closed by hand.
    if (stream_fd >= 0) ::close(stream_fd);
    ::close(fd);
    return std::nullopt;
  }
  std::vector<ListedEntry> entries;
  while (const dirent* d = ::readdir(dir))
    if (!is_dot_or_dot_dot(d->d_name)) entries.push_back(ListedEntry{d->d_name, kind_of_entry(fd, *d)});
  ::closedir(dir);
  // Ownership of `fd` passes to the result here, and its destructor closes it.
  return ListedFolder(fd, std::move(entries));
}

char* ListingBuffer::data() {
  // Plain new[] leaves the bytes unset, where make_unique would write zeros to all of them.
  if (!bytes_) bytes_.reset(new char[kListingBufferBytes]);
  return bytes_.get();
}

std::size_t ListingBuffer::size() const { return kListingBufferBytes; }

FolderEntryReader::FolderEntryReader(int folder_fd, ListingBuffer& buffer) : fd_(folder_fd), buffer_(buffer) {}

std::optional<FolderEntryReader::Entry> FolderEntryReader::next() {
  for (;;) {
    if (at_ >= filled_) {
      // A refill overwrites the records that earlier names point into. Two readers sharing one
      // buffer must therefore not take turns: finish one folder, or copy its names, before
      // starting the next.
      const ssize_t got = ::getdents64(fd_, buffer_.data(), buffer_.size());
      if (got <= 0) return std::nullopt;
      at_ = 0;
      filled_ = static_cast<std::size_t>(got);
    }
    const auto* d = reinterpret_cast<const struct dirent64*>(buffer_.data() + at_);
    // Records differ in length, so the step is the record's own length. It is taken before the "."
    // test, so that a skipped entry is passed as well.
    at_ += d->d_reclen;
    if (is_dot_or_dot_dot(d->d_name)) continue;
    switch (d->d_type) {
      case DT_DIR: return Entry{d->d_name, ListedEntry::Kind::Folder};
      case DT_REG: return Entry{d->d_name, ListedEntry::Kind::File};
      case DT_LNK: return Entry{d->d_name, ListedEntry::Kind::Link};
      case DT_UNKNOWN: return Entry{d->d_name, std::nullopt};
      default: return Entry{d->d_name, ListedEntry::Kind::Other};
    }
  }
}

std::string join_folder_path(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path += folder;
  // "/" and "etc" give "/etc", not "//etc". An empty folder also gets the slash, so "" and "etc"
  // give "/etc" too.
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool is_zfs_snapshot_tree(const std::string& folder) {
  struct stat st {};
  return ::stat(join_folder_path(folder, "snapshot").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace quendral

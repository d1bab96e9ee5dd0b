#include "core/index/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace quendral {
namespace {

ListedEntry::Kind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return ListedEntry::Kind::Folder;
  if (S_ISREG(mode)) return ListedEntry::Kind::File;
  if (S_ISLNK(mode)) return ListedEntry::Kind::Link;
  return ListedEntry::Kind::Other;
}

}  // namespace

ListedFolder::~ListedFolder() {
  if (fd >= 0) ::close(fd);
}

std::optional<ListedFolder> list_folder_entries(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The stream reads through its own descriptor, so that `fd` stays open
  // for the caller after the stream is closed.
  const int stream_fd = ::dup(fd);
  DIR* dir = stream_fd < 0 ? nullptr : ::fdopendir(stream_fd);
  if (dir == nullptr) {
    if (stream_fd >= 0) ::close(stream_fd);
    ::close(fd);
    return std::nullopt;
  }
  std::vector<ListedEntry> entries;
  while (const dirent* d = ::readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    ListedEntry entry{name, ListedEntry::Kind::Other};
    switch (d->d_type) {
      case DT_DIR: entry.kind = ListedEntry::Kind::Folder; break;
      case DT_REG: entry.kind = ListedEntry::Kind::File; break;
      case DT_LNK: entry.kind = ListedEntry::Kind::Link; break;
      case DT_UNKNOWN: {
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) entry.kind = kind_of_mode(st.st_mode);
        break;
      }
      default: break;
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return ListedFolder(fd, std::move(entries));
}

std::string join_folder_path(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path += folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool is_zfs_snapshot_tree(const std::string& folder) {
  struct stat st {};
  return ::stat(join_folder_path(folder, "snapshot").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace quendral

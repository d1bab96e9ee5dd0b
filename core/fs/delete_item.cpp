// Deleting one item for good. Folders are emptied through their own
// descriptors, opened without following links, so a link inside the tree
// (or one swapped in while the removal runs) is removed as a link and its
// target is never entered.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/base/try.h"
#include "core/fs/copy_engine.h"
#include "core/fs/item_operations.h"
#include "core/fs/item_routes.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace fs = std::filesystem;
using namespace item_routes;

namespace {

// The names in an open folder; the descriptor itself stays open.
Result<std::vector<std::string>> names_in(int folder_fd, const fs::path& shown) {
  int copy = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return Error::os(errno, shown.string());
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    int err = errno;
    ::close(copy);
    return Error::os(err, shown.string());
  }
  ::rewinddir(dir);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(dir);
    if (e == nullptr) {
      int err = errno;
      ::closedir(dir);
      if (err != 0) return Error::os(err, shown.string());
      return names;
    }
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
}

Status remove_at(int parent_fd, const std::string& name, const fs::path& shown) {
  struct stat st {};
  if (::fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Error::os(errno, shown.string());
  if (S_ISDIR(st.st_mode)) {
    int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // Swapped for something that is not a folder since the look: it goes
      // as it is, without being followed.
      if (errno != ENOTDIR && errno != ELOOP) return Error::os(errno, shown.string());
    } else {
      auto names = names_in(fd, shown);
      Status inner;
      if (!names) {
        inner = std::move(names).error();
      } else {
        for (const std::string& child : *names)
          if (inner = remove_at(fd, child, shown / child); !inner) break;
      }
      ::close(fd);
      if (!inner) return inner;
      if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0) return Error::os(errno, shown.string());
      return {};
    }
  }
  if (::unlinkat(parent_fd, name.c_str(), 0) != 0) return Error::os(errno, shown.string());
  return {};
}

}  // namespace

Status remove_tree(const fs::path& path) {
  auto name = last_name(path);
  if (!name) return Error::os(EINVAL, path.string());
  // The parent as the user named it; only what lies below it is guarded.
  fs::path parent = path;
  while (parent.has_relative_path() && (!parent.has_filename() || parent.filename() == "."))
    parent = parent.parent_path();
  parent = parent.parent_path();
  if (parent.empty()) parent = ".";
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error::os(errno, parent.string());
  Status removed = remove_at(fd, *name, path);
  ::close(fd);
  return removed;
}

Status delete_item(const fs::path& path, const std::optional<std::string>& password) {
  TRY(refuse_read_only_place(path));
  if (!stands(path)) {
    if (auto place = split_at_archive(path)) return remove_from_archive(*place->provider, place->path, password);
  }
  return remove_tree(path);
}

}  // namespace quendral

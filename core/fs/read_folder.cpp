/*
 * Lists a folder as rows, with a ".." row in front where there is a parent and the rest in the
 * order readdir gives them. Lookups go through the open folder descriptor, so they stay with the
 * folder that was opened even if its path is renamed meanwhile. A read error part way discards the
 * rows gathered so far.
 */
#include "core/fs/read_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quendral {

namespace {

std::filesystem::path without_trailing_separators(const std::filesystem::path& p) {
  std::string s = p.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return std::filesystem::path(s);
}

std::uint64_t unsigned_seconds(time_t t) { return t < 0 ? 0 : static_cast<std::uint64_t>(t); }

// Closes the folder stream however the read ends.
struct DirCloser {
  DIR* dir;
  ~DirCloser() {
    if (dir) closedir(dir);
  }
};

}  // namespace

// Trailing slashes go first because parent_path of "/a/b/" would be "/a/b"; this gives "/a". The
// root and a bare relative name give an empty path, which read_folder takes as no ".." row.
std::filesystem::path parent_folder(const std::filesystem::path& folder) {
  std::filesystem::path p = without_trailing_separators(folder);
  if (p.empty() || p == p.root_path()) return {};
  std::filesystem::path parent = p.parent_path();
  if (parent == p) return {};
  return parent;
}

FolderEntry parent_row(const std::filesystem::path& parent) {
  FolderEntry e;
  e.name = "..";
  e.path = parent.native();
  e.is_dir = true;
  return e;
}

Result<std::vector<FolderEntry>> read_folder(const std::filesystem::path& folder, bool show_hidden) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error::os(errno, folder.native());
  DIR* dir = fdopendir(fd);
  // fdopendir takes the descriptor over only on success, so here it is still ours to close; later
  // closedir closes both.
  if (!dir) {
    int err = errno;
    close(fd);
    return Error::os(err, folder.native());
  }
  DirCloser closer{dir};

  std::vector<FolderEntry> entries;
  std::filesystem::path parent = parent_folder(folder);
  if (!parent.empty()) entries.push_back(parent_row(parent));

  std::string base = without_trailing_separators(folder).native();
  if (base != "/") base += '/';

  for (;;) {
    // readdir gives null both at the end and on failure; errno tells them apart, so it must be
    // cleared before each call.
    errno = 0;
    dirent* d = readdir(dir);
    if (!d) {
      if (errno != 0) return Error::os(errno, folder.native());
      break;
    }
    const char* name = d->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool hidden = name[0] == '.';
    if (hidden && !show_hidden) continue;

    struct stat st {};
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile

    FolderEntry e;
    e.name = name;
    e.path = base + name;
    e.mode = st.st_mode;
    e.is_hidden = hidden;
    e.mtime = unsigned_seconds(st.st_mtim.tv_sec);
    e.mtime_nsec = static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    e.is_link = S_ISLNK(st.st_mode);

    // For a link, the kind, size and executable flag come from its target, while mode and times
    // stay those of the link itself.
    struct stat target = st;
    if (e.is_link && fstatat(fd, name, &target, 0) != 0) {
      // A broken link is shown as a file of no size.
      e.size = 0;
      entries.push_back(std::move(e));
      continue;
    }
    e.is_dir = S_ISDIR(target.st_mode);
    e.size = e.is_dir ? 0 : static_cast<std::uint64_t>(target.st_size);
    e.is_executable = S_ISREG(target.st_mode) && (target.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace quendral

#include "core/places/read_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/platform/parallel_slices.h"
#include "core/base/trailing_slashes.h"

namespace quendral {

namespace {

// Closes the folder stream however the read ends.
struct DirCloser {
  DIR* dir;
  ~DirCloser() {
    if (dir) closedir(dir);
  }
};

// Closes a folder opened for its entries' facts alone.
struct FdCloser {
  int fd;
  ~FdCloser() { close(fd); }
};

// Reads the facts of the entry `e` named in the folder open as `fd`. An
// entry gone meanwhile keeps the mode 0 no stat gives, rather than a flag
// beside each row, and is dropped at the end. One that stands but cannot
// be looked at (the folder may be read, not entered) stays, its facts
// unknown and its kind the one the folder's listing gave.
void read_entry_facts(int fd, FolderEntry& e) {
  struct stat st {};
  if (fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;
    e.facts_unknown = true;
    e.mode = e.is_dir ? S_IFDIR : e.is_link ? S_IFLNK : S_IFREG;
    return;
  }
  e.facts_unknown = false;
  static_assert((S_IFMT | 07777) <= 0xFFFF, "st_mode must fit the row's 16 bits");
  e.mode = static_cast<std::uint16_t>(st.st_mode);
  e.mtime_ns = entry_time_ns(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  e.is_link = S_ISLNK(st.st_mode);

  struct stat target = st;
  if (e.is_link && fstatat(fd, e.name.c_str(), &target, 0) != 0) {
    // A broken link is shown as a file of no size.
    e.is_dir = false;
    e.size = 0;
    return;
  }
  e.is_dir = S_ISDIR(target.st_mode);
  e.size = e.is_dir ? 0 : static_cast<std::uint64_t>(target.st_size);
  e.is_executable = S_ISREG(target.st_mode) && (target.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// Fills in the facts of the entries from `first` on that have none yet; a
// large folder is shared out over a few threads, which only fill in fields
// of their own entries.
void fill_entry_facts(int fd, std::vector<FolderEntry>& entries, std::size_t first) {
  for_each_slice(entries.size() - first, 2048, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = first + begin; i < first + end; ++i)
      if (entries[i].mode == 0) read_entry_facts(fd, entries[i]);
  });
  auto is_gone = [](const FolderEntry& e) { return e.mode == 0; };
  if (std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(), is_gone)) {
    std::size_t kept = first;
    for (std::size_t i = first; i < entries.size(); ++i)
      if (!is_gone(entries[i])) {
        if (kept != i) entries[kept] = std::move(entries[i]);
        ++kept;
      }
    entries.resize(kept);
  }
}

}  // namespace

std::uint64_t entry_time_ns(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::uint64_t kPerSecond = 1'000'000'000;
  constexpr std::uint64_t kLatest = ~std::uint64_t{0};
  if (seconds < 0) return 0;
  if (nanoseconds < 0 || static_cast<std::uint64_t>(nanoseconds) >= kPerSecond) nanoseconds = 0;
  const auto whole = static_cast<std::uint64_t>(seconds);
  if (whole > (kLatest - static_cast<std::uint64_t>(nanoseconds)) / kPerSecond) return kLatest;
  return whole * kPerSecond + static_cast<std::uint64_t>(nanoseconds);
}

std::filesystem::path parent_folder(const std::filesystem::path& folder) {
  std::filesystem::path p(without_trailing_slashes(folder.native()));
  if (p.empty() || p == p.root_path()) return {};
  std::filesystem::path parent = p.parent_path();
  if (parent == p) return {};
  return parent;
}

std::string join_entry_path(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out += folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string FolderEntry::path() const {
  if (!place) return {};
  return place_is_folder ? join_entry_path(place.text(), name) : std::string(place.text());
}

// A listing of a large folder keeps one row per entry: a row larger than
// this shows in the memory a panel takes.
static_assert(sizeof(void*) != 8 || sizeof(FolderEntry) <= 48);

bool FolderEntry::operator==(const FolderEntry& other) const {
  return name == other.name && path() == other.path() && size == other.size && mtime_ns == other.mtime_ns &&
         mode == other.mode && is_dir == other.is_dir && is_link == other.is_link &&
         is_executable == other.is_executable && is_hidden == other.is_hidden && facts_unknown == other.facts_unknown;
}

FolderEntry parent_row(const std::filesystem::path& parent) {
  FolderEntry e;
  e.name = "..";
  e.place = EntryPlace(parent.native());
  e.is_dir = true;
  return e;
}

namespace {

// A row for `name` inside the folder at `place`, its facts still to come;
// a hidden name only when hidden entries are shown. Whether a row was added.
bool add_named_row(std::vector<FolderEntry>& entries, std::string_view name, const EntryPlace& place,
                   bool show_hidden) {
  const bool hidden = name[0] == '.';
  if (hidden && !show_hidden) return false;
  FolderEntry& e = entries.emplace_back();
  e.name = name;
  e.place = place;
  e.place_is_folder = true;
  e.is_hidden = hidden;
  return true;
}

}  // namespace

Result<std::vector<FolderEntry>> read_folder(const std::filesystem::path& folder, bool show_hidden,
                                             NamesRead names_read) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error::os(errno, folder.native());
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int err = errno;
    close(fd);
    return Error::os(err, folder.native());
  }
  DirCloser closer{dir};

  std::vector<FolderEntry> entries;
  // Room for about as many entries as the folder's size suggests, so that
  // a large folder is not moved over and over while it is read; room that
  // stays unused is never touched and costs no memory.
  if (struct stat self {}; fstat(fd, &self) == 0 && self.st_size > 0)
    entries.reserve(std::min<std::size_t>(static_cast<std::size_t>(self.st_size) / 16, std::size_t{1} << 22));
  std::filesystem::path parent = parent_folder(folder);
  if (!parent.empty()) entries.push_back(parent_row(parent));
  const std::size_t first = entries.size();

  const EntryPlace place(std::string(without_trailing_slashes(folder.native())));

  // The names first: one pass over the folder. The kind each name comes
  // with is kept only for a reader of the rows before their facts.
  bool kinds_known = static_cast<bool>(names_read);
  std::vector<std::size_t> links;
  for (;;) {
    errno = 0;
    dirent* d = readdir(dir);
    if (!d) {
      if (errno != 0) return Error::os(errno, folder.native());
      break;
    }
    const char* name = d->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!add_named_row(entries, name, place, show_hidden)) continue;
    // The kind the name comes with stands for an entry whose own facts
    // cannot be read; the facts replace it otherwise.
    if (d->d_type == DT_DIR) entries.back().is_dir = true;
    else if (d->d_type == DT_LNK) entries.back().is_link = true;
    if (!kinds_known) continue;
    if (d->d_type == DT_LNK) links.push_back(entries.size() - 1);
    else if (d->d_type == DT_UNKNOWN) kinds_known = false;
  }
  if (kinds_known) {
    // A link to a folder is listed among the folders.
    for (std::size_t i : links) {
      struct stat target {};
      entries[i].is_dir = fstatat(fd, entries[i].name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    RowsBeforeFacts rows(fd, entries);
    names_read(rows);
  }

  // Then the facts of each entry.
  fill_entry_facts(fd, entries, first);
  return entries;
}

void RowsBeforeFacts::read_facts(std::span<const std::uint32_t> positions) {
  for (std::uint32_t i : positions)
    if (i < rows_.size() && !rows_[i].is_parent_row() && rows_[i].mode == 0) read_entry_facts(fd_, rows_[i]);
}

Result<std::vector<FolderEntry>> read_folder_entries(const std::filesystem::path& folder,
                                                     std::span<const std::string> names, bool show_hidden) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error::os(errno, folder.native());
  FdCloser closer{fd};
  const EntryPlace place(std::string(without_trailing_slashes(folder.native())));
  std::vector<FolderEntry> entries;
  entries.reserve(names.size());
  for (const std::string& name : names) {
    // Only names of entries right inside the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
    add_named_row(entries, name, place, show_hidden);
  }
  fill_entry_facts(fd, entries, 0);
  return entries;
}

}  // namespace quendral

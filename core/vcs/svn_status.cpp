#include "core/vcs/svn_status.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/vcs/held_folder.h"
#include "core/vcs/record_path_state.h"
#include "core/vcs/svn_ignore.h"
#include "core/vcs/unversioned_entries.h"
#include "core/vcs/wc_db.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& svn_default_ignores() {
  static const std::vector<std::string> patterns = {
      "*.o",  "*.lo", "*.la",  "*.al",  ".libs", "*.so",   "*.a",       "*.pyc",    "*.pyo",
      "__pycache__", "*.rej", "*~", "#*#", ".#*", ".*.swp", ".DS_Store", "Thumbs.db", "thumbs.db"};
  return patterns;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_sha1_checksum(const std::string& text) {
  if (text.size() != 46 || text.compare(0, 6, "$sha1$") != 0) return false;
  for (std::size_t i = 6; i < text.size(); ++i)
    if (!is_hex(text[i])) return false;
  return true;
}

bool is_folder(const fs::path& path, bool follow) {
  struct stat st {};
  return (follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::int64_t> micros_since_epoch(const struct stat& info) {
  if (info.st_mtim.tv_sec < 0 || info.st_mtim.tv_nsec < 0 || info.st_mtim.tv_nsec >= 1000000000) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000 + info.st_mtim.tv_nsec / 1000;
}

// Whether the size or the time tells that the file is modified or not;
// nothing when only its bytes can tell.
std::optional<bool> told_by_size_and_time(const WcNode& node, const struct stat& info) {
  if (node.translated_size && *node.translated_size != info.st_size) return true;
  if (micros_since_epoch(info) == node.last_mod_time) return false;
  return std::nullopt;
}

// Reads up to `want` bytes, fewer only at the end; -1 on an error.
ssize_t read_full(int fd, char* buffer, std::size_t want) {
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = read_retrying(fd, buffer + got, want - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// A path's topmost layer, kept in a vector sorted by path: the status walks
// it in order and finds a folder's children by binary search, which costs
// far less than hashing every path of a large working copy.
struct WcPath {
  std::string relpath;
  WcNode node;
};

// The rows of `nodes` collapsed to one per path, sorted by path; the
// repository path and revision of the root's BASE on the side.
std::optional<std::vector<WcPath>> sorted_wc_nodes(const WcDb& db, std::string& root_repos_path,
                                                   std::int64_t& root_revision) {
  std::vector<WcPath> rows;
  const bool read = read_wc_nodes(db, [&](WcNodeRow&& row) {
    if (!is_clean_relpath(row.local_relpath)) return;
    if (row.checksum && !is_sha1_checksum(*row.checksum)) row.checksum.reset();
    if (row.local_relpath.empty() && row.op_depth == 0) {
      root_repos_path = row.repos_path.value_or("");
      root_revision = row.revision.value_or(0);
    }
    rows.push_back(WcPath{std::move(row.local_relpath),
                          WcNode{row.op_depth, std::move(row.presence), std::move(row.kind), row.translated_size,
                                 row.last_mod_time, std::move(row.checksum), std::move(row.properties),
                                 row.op_depth == 0}});
  });
  if (!read) return std::nullopt;
  // By path, then layer. Sorted here rather than by SQLite, which would copy
  // every row into a temporary tree first. The table holds them mostly in
  // order (a folder's row after its files'): the rows in order stay, the
  // others are sorted apart and merged in, and every row is moved once.
  const auto before = [](const WcPath& a, const WcPath& b) {
    const int c = a.relpath.compare(b.relpath);
    return c != 0 ? c < 0 : a.node.op_depth < b.node.op_depth;
  };
  if (!std::is_sorted(rows.begin(), rows.end(), before)) {
    std::vector<std::size_t> in_order, apart;
    in_order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (in_order.empty() || !before(rows[i], rows[in_order.back()])) in_order.push_back(i);
      else apart.push_back(i);
    }
    const auto by_row = [&](std::size_t a, std::size_t b) { return before(rows[a], rows[b]); };
    std::stable_sort(apart.begin(), apart.end(), by_row);
    std::vector<std::size_t> order(rows.size());
    std::merge(in_order.begin(), in_order.end(), apart.begin(), apart.end(), order.begin(), by_row);
    std::vector<WcPath> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t i : order) sorted.push_back(std::move(rows[i]));
    rows.swap(sorted);
  }
  // The last layer of a path is its topmost; it has a BASE when any
  // layer is one, and the properties of the layer below when it has none.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (kept > 0 && rows[kept - 1].relpath == rows[i].relpath) {
      WcNode& held = rows[kept - 1].node;
      WcNode& node = rows[i].node;
      node.has_base = node.has_base || held.has_base || held.op_depth == 0;
      if (!node.properties) node.properties = std::move(held.properties);
      held = std::move(node);
    } else {
      if (kept != i) rows[kept] = std::move(rows[i]);
      ++kept;
    }
  }
  rows.resize(kept);
  return rows;
}

struct WcActual {
  std::string relpath;
  std::optional<std::string> properties;
  bool conflicted = false;
};

// The rows of `actual_node`, one per path, sorted by path: conflicted when
// any row is, with the last properties read.
std::vector<WcActual> sorted_wc_actual(const WcDb& db) {
  std::vector<WcActual> rows;
  read_wc_actual(db, [&](WcActualRow&& row) {
    if (!is_clean_relpath(row.local_relpath)) return;
    rows.push_back(WcActual{std::move(row.local_relpath), std::move(row.properties), row.conflicted});
  });
  const auto by_path = [](const WcActual& a, const WcActual& b) { return a.relpath < b.relpath; };
  if (!std::is_sorted(rows.begin(), rows.end(), by_path)) std::stable_sort(rows.begin(), rows.end(), by_path);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (kept > 0 && rows[kept - 1].relpath == rows[i].relpath) {
      WcActual& held = rows[kept - 1];
      held.conflicted = held.conflicted || rows[i].conflicted;
      if (rows[i].properties) held.properties = std::move(rows[i].properties);
    } else {
      if (kept != i) rows[kept] = std::move(rows[i]);
      ++kept;
    }
  }
  rows.resize(kept);
  return rows;
}

// The names of the paths right below `nodes[at]`, in order. The paths below
// a folder lie in one run, which starts after the names that sort between
// the folder and its "/" ("a-b" and "a.txt" after "a"); a deeper path's run
// is skipped in one binary search.
void children_of(const std::vector<WcPath>& nodes, std::size_t at, std::vector<std::string_view>& names) {
  names.clear();
  const std::string& folder = nodes[at].relpath;
  const std::size_t skip = folder.empty() ? 0 : folder.size() + 1;
  const auto below = [&](const std::string& path) {
    return folder.empty() ? !path.empty()
                          : path.size() > skip && path[folder.size()] == '/' && path.compare(0, folder.size(), folder) == 0;
  };
  const auto sorts_before = [](const WcPath& p, const std::string& b) { return p.relpath < b; };
  std::string bound = folder.empty() ? std::string() : folder + '/';
  auto it = std::lower_bound(nodes.begin() + static_cast<std::ptrdiff_t>(at) + 1, nodes.end(), bound, sorts_before);
  while (it != nodes.end() && below(it->relpath)) {
    const std::string_view rest = std::string_view(it->relpath).substr(skip);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
      names.push_back(rest);
      ++it;
      continue;
    }
    // Past every path that starts with this piece and "/": "0" follows "/".
    bound.assign(it->relpath, 0, skip + slash);
    bound += '0';
    it = std::lower_bound(it, nodes.end(), bound, sorts_before);
  }
}

// The information of paths of the working copy, asked of the folder that
// holds them, which stays open while the paths that follow in order share
// it.
class ParentFolder {
 public:
  explicit ParentFolder(const fs::path& root) : root_(root) {}

  // False when there is nothing at `relpath`; `follow` follows a final link.
  bool stat(const std::string& relpath, struct stat& info, bool follow) {
    if (relpath.empty()) return ::fstatat(AT_FDCWD, root_.c_str(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    const std::size_t slash = relpath.rfind('/');
    const std::string_view folder =
        slash == std::string::npos ? std::string_view() : std::string_view(relpath).substr(0, slash);
    const char* name = relpath.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    if (folder.empty()) {
      if (!root_open_) top_.open(root_);
      root_open_ = true;
      return top_.stat(name, info, follow);
    }
    if (!open_ || folder != folder_) {
      folder_.assign(folder);
      held_.open(root_ / folder_);
      open_ = true;
    }
    return held_.stat(name, info, follow);
  }

 private:
  const fs::path& root_;
  HeldFolder top_;  // the root's entries come between the other folders'
  bool root_open_ = false;
  std::string folder_;
  HeldFolder held_;
  bool open_ = false;
};

}  // namespace

Result<OwnedFd> open_regular_file(const fs::path& path) {
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.is_open()) return Error::os(errno, path.string());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Error::io(IoKind::InvalidInput, path.string());
  return fd;
}

bool svn_file_modified(const fs::path& root, const WcNode& node, const fs::path& path, const struct stat& info) {
  if (const std::optional<bool> told = told_by_size_and_time(node, info)) return *told;
  if (!S_ISREG(info.st_mode) || !node.checksum) return true;
  const fs::path pristine_root = root / ".svn" / "pristine";
  if (!is_folder(pristine_root, false)) return true;
  const std::string hex = node.checksum->substr(6);
  Result<OwnedFd> work = open_regular_file(path);
  Result<OwnedFd> pristine = open_regular_file(pristine_root / hex.substr(0, 2) / (hex + ".svn-base"));
  if (!work || !pristine) return true;
  const std::uint64_t expected =
      node.translated_size ? static_cast<std::uint64_t>(std::max<std::int64_t>(*node.translated_size, 0))
                           : static_cast<std::uint64_t>(info.st_size);
  std::uint64_t left = expected + 1;
  static thread_local std::array<char, 65536> a, b;
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, a.size()));
    const ssize_t n = read_full(work->get(), a.data(), want);
    if (n < 0) return true;
    if (n == 0) break;
    const ssize_t m = read_full(pristine->get(), b.data(), static_cast<std::size_t>(n));
    if (m != n || std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n)) != 0) return true;
    left -= static_cast<std::uint64_t>(n);
    if (static_cast<std::size_t>(n) < want) break;
  }
  char extra = 0;
  return read_full(pristine->get(), &extra, 1) != 0;
}

std::string svn_head_of(std::string_view repos_path) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = repos_path.find('/', start);
    pieces.push_back(repos_path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i] == "branches" || pieces[i] == "tags") {
      if (i + 1 < pieces.size()) return std::string(pieces[i + 1]);
      break;
    }
  return std::string(pieces.back());
}

std::optional<WorkTreeStatus> svn_status(const fs::path& root) {
  const fs::path admin = root / ".svn";
  struct stat st {};
  if (!is_folder(admin, false)) return std::nullopt;
  if (::lstat((admin / "wc.db").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::unique_ptr<WcDb> db = open_wc_db(admin / "wc.db");
  if (!db) return std::nullopt;

  std::string root_repos_path;
  std::int64_t root_revision = 0;
  std::optional<std::vector<WcPath>> read_nodes = sorted_wc_nodes(*db, root_repos_path, root_revision);
  if (!read_nodes) return std::nullopt;
  const std::vector<WcPath>& nodes = *read_nodes;
  const std::vector<WcActual> actual = sorted_wc_actual(*db);
  db.reset();

  WorkTreeStatus status;
  status.root = root;
  status.vcs = "svn";
  // The path is made only when size and time cannot tell.
  const auto file_modified = [&](const WcNode& node, const std::string& relpath, const struct stat& info) {
    const std::optional<bool> told = told_by_size_and_time(node, info);
    return told ? *told : svn_file_modified(root, node, root / relpath, info);
  };
  std::vector<std::size_t> folders;  // positions in `nodes`
  ParentFolder parent(root);
  auto actual_at = actual.begin();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string& relpath = nodes[i].relpath;
    const WcNode& node = nodes[i].node;
    while (actual_at != actual.end() && actual_at->relpath < relpath) ++actual_at;
    const bool conflicted = actual_at != actual.end() && actual_at->relpath == relpath && actual_at->conflicted;
    std::optional<PathStateKind> state;
    const bool normal = node.presence == "normal";
    struct stat info {};
    if (conflicted) {
      state = PathStateKind::Conflict;
    } else if (normal && node.op_depth >= 1) {
      state = node.has_base ? PathStateKind::Modified : PathStateKind::Added;
      if (node.kind == "dir" && parent.stat(relpath, info, true) && S_ISDIR(info.st_mode)) folders.push_back(i);
    } else if (normal && node.kind == "dir") {
      if (parent.stat(relpath, info, true) && S_ISDIR(info.st_mode)) folders.push_back(i);
      else state = PathStateKind::Deleted;
    } else if (normal) {
      if (!parent.stat(relpath, info, false)) state = PathStateKind::Deleted;
      else if (node.kind == "file" && file_modified(node, relpath, info)) state = PathStateKind::Modified;
    } else if (node.presence == "base-deleted") {
      state = PathStateKind::Deleted;
    }
    if (state && !relpath.empty()) record_path_state(status, root / relpath, *state);
  }

  std::vector<std::string_view> versioned;
  for (const std::size_t at : folders) {
    const std::string& relpath = nodes[at].relpath;
    const WcNode& node = nodes[at].node;
    const auto props = std::lower_bound(actual.begin(), actual.end(), relpath,
                                        [](const WcActual& a, const std::string& p) { return a.relpath < p; });
    const std::string* properties =
        props != actual.end() && props->relpath == relpath && props->properties ? &*props->properties
        : node.properties                                                        ? &*node.properties
                                                                                 : nullptr;
    std::vector<std::string> patterns = svn_default_ignores();
    if (properties != nullptr)
      for (std::string& p : svn_ignore_patterns(*properties)) patterns.push_back(std::move(p));
    children_of(nodes, at, versioned);
    versioned.insert(std::upper_bound(versioned.begin(), versioned.end(), std::string_view(".svn")), ".svn");
    record_unversioned_entries(status, HeldFolder(relpath.empty() ? root : root / relpath), patterns, versioned);
  }

  status.head = svn_head_of(root_repos_path);
  status.revision = "r" + std::to_string(root_revision);
  return status;
}

}  // namespace quendral::vcs

#include "core/vcs/svn_status.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/base/hex_digit.h"
#include "core/vcs/held_folder.h"
#include "core/vcs/record_path_state.h"
#include "core/vcs/svn_ignore.h"
#include "core/vcs/unversioned_entries.h"
#include "core/vcs/wc_db.h"
#include "core/platform/regular_file.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& svn_default_ignores() {
  static const std::vector<std::string> patterns = {
      "*.o",  "*.lo", "*.la",  "*.al",  ".libs", "*.so",   "*.a",       "*.pyc",    "*.pyo",
      "__pycache__", "*.rej", "*~", "#*#", ".#*", ".*.swp", ".DS_Store", "Thumbs.db", "thumbs.db"};
  return patterns;
}

bool is_sha1_checksum(std::string_view text) {
  if (text.size() != 46 || text.compare(0, 6, "$sha1$") != 0) return false;
  for (std::size_t i = 6; i < text.size(); ++i)
    if (!is_hex_digit(text[i])) return false;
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

enum class WcPresence : std::uint8_t { Normal, BaseDeleted, Other };
enum class WcKind : std::uint8_t { File, Dir, Other };

constexpr std::uint32_t kNoProperties = 0xFFFFFFFF;
constexpr std::uint32_t kNoIgnores = 0xFFFFFFFE;  // properties without svn:ignore

// A path's topmost layer, small: its path lies in the shared text of all
// paths, its checksum is kept as its 40 digits, and its properties only
// when they hold svn:ignore. A large working copy's nodes then take a few
// megabytes instead of tens, and the status spends its time on the disk.
struct WcPath {
  std::uint32_t at = 0;  // the path in the shared text
  std::uint32_t size = 0;
  std::int64_t op_depth = 0;
  std::int64_t translated_size = 0;
  std::int64_t last_mod_time = 0;
  std::uint32_t properties = kNoProperties;  // into the kept properties
  std::array<char, 40> sha1{};
  WcPresence presence = WcPresence::Other;
  WcKind kind = WcKind::Other;
  bool has_size = false;
  bool has_time = false;
  bool has_sha1 = false;
  bool has_base = false;
};

// The nodes, one per path, sorted by path.
struct WcNodes {
  std::string paths;  // every path, one after another
  std::vector<WcPath> rows;
  std::vector<std::string> properties;
  std::string root_repos_path;
  std::int64_t root_revision = 0;

  std::string_view path(const WcPath& row) const { return std::string_view(paths).substr(row.at, row.size); }
  const std::string* properties_of(const WcPath& row) const {
    static const std::string none;
    if (row.properties == kNoProperties) return nullptr;
    return row.properties == kNoIgnores ? &none : &properties[row.properties];
  }
  // What svn_file_modified reads of a file's node.
  WcNode node(const WcPath& row) const {
    WcNode out;
    out.op_depth = row.op_depth;
    if (row.has_size) out.translated_size = row.translated_size;
    if (row.has_time) out.last_mod_time = row.last_mod_time;
    if (row.has_sha1) out.checksum = "$sha1$" + std::string(row.sha1.data(), row.sha1.size());
    out.has_base = row.has_base;
    return out;
  }
};

// The rows of `nodes` collapsed to one per path, sorted by path, with the
// repository path and revision of the root's BASE.
std::optional<WcNodes> sorted_wc_nodes(const WcDb& db) {
  WcNodes out;
  std::vector<WcPath>& rows = out.rows;
  const bool read = read_wc_nodes(db, [&](const WcNodeRow& row) {
    if (!is_clean_relpath(row.local_relpath)) return;
    if (out.paths.size() + row.local_relpath.size() > 0xFFFFFFFFu) return;
    if (row.local_relpath.empty() && row.op_depth == 0) {
      out.root_repos_path = std::string(row.repos_path.value_or(""));
      out.root_revision = row.revision.value_or(0);
    }
    WcPath& path = rows.emplace_back();
    path.at = static_cast<std::uint32_t>(out.paths.size());
    path.size = static_cast<std::uint32_t>(row.local_relpath.size());
    out.paths += row.local_relpath;
    path.op_depth = row.op_depth;
    path.presence = row.presence == "normal"         ? WcPresence::Normal
                    : row.presence == "base-deleted" ? WcPresence::BaseDeleted
                                                     : WcPresence::Other;
    path.kind = row.kind == "file" ? WcKind::File : row.kind == "dir" ? WcKind::Dir : WcKind::Other;
    path.has_size = row.translated_size.has_value();
    path.translated_size = row.translated_size.value_or(0);
    path.has_time = row.last_mod_time.has_value();
    path.last_mod_time = row.last_mod_time.value_or(0);
    if (row.checksum && is_sha1_checksum(*row.checksum)) {
      path.has_sha1 = true;
      std::copy_n(row.checksum->begin() + 6, path.sha1.size(), path.sha1.begin());
    }
    if (row.properties) {
      if (row.properties->find("svn:ignore") == std::string_view::npos) {
        path.properties = kNoIgnores;
      } else {
        path.properties = static_cast<std::uint32_t>(out.properties.size());
        out.properties.emplace_back(*row.properties);
      }
    }
    path.has_base = row.op_depth == 0;
  });
  if (!read) return std::nullopt;
  // By path, then layer. Sorted here rather than by SQLite, which would copy
  // every row into a temporary tree first. The table holds them mostly in
  // order (a folder's row after its files'): the rows in order stay, the
  // others are sorted apart and merged in.
  const auto before = [&](const WcPath& a, const WcPath& b) {
    const int c = out.path(a).compare(out.path(b));
    return c != 0 ? c < 0 : a.op_depth < b.op_depth;
  };
  if (!std::is_sorted(rows.begin(), rows.end(), before)) {
    std::vector<std::uint32_t> in_order, apart;
    in_order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (in_order.empty() || !before(rows[i], rows[in_order.back()])) in_order.push_back(static_cast<std::uint32_t>(i));
      else apart.push_back(static_cast<std::uint32_t>(i));
    }
    const auto by_row = [&](std::uint32_t a, std::uint32_t b) { return before(rows[a], rows[b]); };
    std::stable_sort(apart.begin(), apart.end(), by_row);
    std::vector<std::uint32_t> order(rows.size());
    std::merge(in_order.begin(), in_order.end(), apart.begin(), apart.end(), order.begin(), by_row);
    std::vector<WcPath> sorted;
    sorted.reserve(rows.size());
    for (const std::uint32_t i : order) sorted.push_back(rows[i]);
    rows.swap(sorted);
  }
  // The last layer of a path is its topmost; it has a BASE when any layer
  // is one, and the properties of the layer below when it has none.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (kept > 0 && out.path(rows[kept - 1]) == out.path(rows[i])) {
      WcPath& held = rows[kept - 1];
      WcPath node = rows[i];
      node.has_base = node.has_base || held.has_base || held.op_depth == 0;
      if (node.properties == kNoProperties) node.properties = held.properties;
      held = node;
    } else {
      rows[kept++] = rows[i];
    }
  }
  rows.resize(kept);
  return out;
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

// The names of the paths right below `nodes.rows[at]`, in order. The paths
// below a folder lie in one run, which starts after the names that sort
// between the folder and its "/" ("a-b" and "a.txt" after "a"); a deeper
// path's run is skipped in one binary search.
void children_of(const WcNodes& nodes, std::size_t at, std::vector<std::string_view>& names) {
  names.clear();
  const std::string_view folder = nodes.path(nodes.rows[at]);
  const std::size_t skip = folder.empty() ? 0 : folder.size() + 1;
  const auto below = [&](std::string_view path) {
    return folder.empty() ? !path.empty()
                          : path.size() > skip && path[folder.size()] == '/' && path.substr(0, folder.size()) == folder;
  };
  const auto sorts_before = [&](const WcPath& p, const std::string& b) { return nodes.path(p) < b; };
  std::string bound = folder.empty() ? std::string() : std::string(folder) + '/';
  auto it = std::lower_bound(nodes.rows.begin() + static_cast<std::ptrdiff_t>(at) + 1, nodes.rows.end(), bound,
                             sorts_before);
  while (it != nodes.rows.end() && below(nodes.path(*it))) {
    const std::string_view path = nodes.path(*it);
    const std::string_view rest = path.substr(skip);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
      names.push_back(rest);
      ++it;
      continue;
    }
    // Past every path that starts with this piece and "/": "0" follows "/".
    bound.assign(path.substr(0, skip + slash));
    bound += '0';
    it = std::lower_bound(it, nodes.rows.end(), bound, sorts_before);
  }
}

// The information of paths of the working copy, asked of the folder that
// holds them, which stays open while the paths that follow in order share
// it.
class ParentFolder {
 public:
  explicit ParentFolder(const fs::path& root) : root_(root) {}

  // False when there is nothing at `relpath`; `follow` follows a final link.
  bool stat(std::string_view relpath, struct stat& info, bool follow) {
    if (relpath.empty()) return ::fstatat(AT_FDCWD, root_.c_str(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    const std::size_t slash = relpath.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : relpath.substr(0, slash);
    name_.assign(relpath.substr(slash == std::string_view::npos ? 0 : slash + 1));
    const char* name = name_.c_str();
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
  std::string name_;
};

}  // namespace

bool svn_file_modified(const fs::path& root, const WcNode& node, const fs::path& path, const struct stat& info) {
  if (const std::optional<bool> told = told_by_size_and_time(node, info)) return *told;
  if (!S_ISREG(info.st_mode) || !node.checksum) return true;
  const fs::path pristine_root = root / ".svn" / "pristine";
  if (!is_folder(pristine_root, false)) return true;
  const std::string hex = node.checksum->substr(6);
  Result<RegularFile> work = open_regular(path.string(), RegularFileLinks::Refuse);
  Result<RegularFile> pristine =
      open_regular((pristine_root / hex.substr(0, 2) / (hex + ".svn-base")).string(), RegularFileLinks::Refuse);
  if (!work || !pristine) return true;
  const std::uint64_t expected =
      node.translated_size ? static_cast<std::uint64_t>(std::max<std::int64_t>(*node.translated_size, 0))
                           : static_cast<std::uint64_t>(info.st_size);
  std::uint64_t left = expected + 1;
  // Kept per thread and made on its first compare: a buffer in the thread's
  // own storage would be cleared for every thread the program starts.
  static thread_local std::vector<char> a, b;
  if (a.empty()) {
    a.resize(65'536);
    b.resize(65'536);
  }
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, a.size()));
    const ssize_t n = read_full(work->fd(), a.data(), want);
    if (n < 0) return true;
    if (n == 0) break;
    const ssize_t m = read_full(pristine->fd(), b.data(), static_cast<std::size_t>(n));
    if (m != n || std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n)) != 0) return true;
    left -= static_cast<std::uint64_t>(n);
    if (static_cast<std::size_t>(n) < want) break;
  }
  char extra = 0;
  return read_full(pristine->fd(), &extra, 1) != 0;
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

  std::optional<WcNodes> read_nodes = sorted_wc_nodes(*db);
  if (!read_nodes) return std::nullopt;
  const WcNodes& nodes = *read_nodes;
  const std::vector<WcActual> actual = sorted_wc_actual(*db);
  db.reset();

  WorkTreeStatus status;
  status.root = root;
  status.vcs = "svn";
  // The path is made only when size and time cannot tell.
  const auto file_modified = [&](const WcPath& row, std::string_view relpath, const struct stat& info) {
    const WcNode node = nodes.node(row);
    const std::optional<bool> told = told_by_size_and_time(node, info);
    return told ? *told : svn_file_modified(root, node, root / relpath, info);
  };
  std::vector<std::size_t> folders;  // positions in `nodes.rows`
  ParentFolder parent(root);
  auto actual_at = actual.begin();
  for (std::size_t i = 0; i < nodes.rows.size(); ++i) {
    const WcPath& row = nodes.rows[i];
    const std::string_view relpath = nodes.path(row);
    while (actual_at != actual.end() && actual_at->relpath < relpath) ++actual_at;
    const bool conflicted = actual_at != actual.end() && actual_at->relpath == relpath && actual_at->conflicted;
    std::optional<PathStateKind> state;
    const bool normal = row.presence == WcPresence::Normal;
    struct stat info {};
    if (conflicted) {
      state = PathStateKind::Conflict;
    } else if (normal && row.op_depth >= 1) {
      state = row.has_base ? PathStateKind::Modified : PathStateKind::Added;
      if (row.kind == WcKind::Dir && parent.stat(relpath, info, true) && S_ISDIR(info.st_mode)) folders.push_back(i);
    } else if (normal && row.kind == WcKind::Dir) {
      if (parent.stat(relpath, info, true) && S_ISDIR(info.st_mode)) folders.push_back(i);
      else state = PathStateKind::Deleted;
    } else if (normal) {
      if (!parent.stat(relpath, info, false)) state = PathStateKind::Deleted;
      else if (row.kind == WcKind::File && file_modified(row, relpath, info)) state = PathStateKind::Modified;
    } else if (row.presence == WcPresence::BaseDeleted) {
      state = PathStateKind::Deleted;
    }
    if (state && !relpath.empty()) record_path_state(status, root / relpath, *state);
  }

  std::vector<std::string_view> versioned;
  for (const std::size_t at : folders) {
    const WcPath& row = nodes.rows[at];
    const std::string_view relpath = nodes.path(row);
    const auto props = std::lower_bound(actual.begin(), actual.end(), relpath,
                                        [](const WcActual& a, std::string_view p) { return a.relpath < p; });
    const std::string* properties =
        props != actual.end() && props->relpath == relpath && props->properties ? &*props->properties
                                                                                : nodes.properties_of(row);
    std::vector<std::string> patterns = svn_default_ignores();
    if (properties != nullptr)
      for (std::string& p : svn_ignore_patterns(*properties)) patterns.push_back(std::move(p));
    children_of(nodes, at, versioned);
    versioned.insert(std::upper_bound(versioned.begin(), versioned.end(), std::string_view(".svn")), ".svn");
    record_unversioned_entries(status, HeldFolder(relpath.empty() ? root : root / relpath), patterns, versioned);
  }

  status.head = svn_head_of(nodes.root_repos_path);
  status.revision = "r" + std::to_string(nodes.root_revision);
  return status;
}

}  // namespace quendral::vcs

#include "core/vcs/svn_status.h"

#include <fcntl.h>

#include <array>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

}  // namespace

Result<OwnedFd> open_regular_file(const fs::path& path) {
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.is_open()) return Error::os(errno, path.string());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Error::io(IoKind::InvalidInput, path.string());
  return fd;
}

bool svn_file_modified(const fs::path& root, const WcNode& node, const fs::path& path, const struct stat& info) {
  if (node.translated_size && *node.translated_size != info.st_size) return true;
  if (micros_since_epoch(info) == node.last_mod_time) return false;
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

  std::unordered_map<std::string, WcNode> nodes;
  std::string root_repos_path;
  std::int64_t root_revision = 0;
  const bool read = read_wc_nodes(*db, [&](WcNodeRow&& row) {
    if (!is_clean_relpath(row.local_relpath)) return;
    if (row.checksum && !is_sha1_checksum(*row.checksum)) row.checksum.reset();
    if (row.local_relpath.empty() && row.op_depth == 0) {
      root_repos_path = row.repos_path.value_or("");
      root_revision = row.revision.value_or(0);
    }
    WcNode node{row.op_depth,       std::move(row.presence), std::move(row.kind), row.translated_size,
                row.last_mod_time,  std::move(row.checksum), std::move(row.properties), row.op_depth == 0};
    auto held = nodes.find(row.local_relpath);
    if (held != nodes.end()) {
      node.has_base = node.has_base || held->second.has_base || held->second.op_depth == 0;
      if (!node.properties) node.properties = std::move(held->second.properties);
      held->second = std::move(node);
    } else {
      nodes.emplace(std::move(row.local_relpath), std::move(node));
    }
  });
  if (!read) return std::nullopt;

  std::unordered_set<std::string> conflicted;
  std::unordered_map<std::string, std::string> actual_properties;
  read_wc_actual(*db, [&](WcActualRow&& row) {
    if (!is_clean_relpath(row.local_relpath)) return;
    if (row.conflicted) conflicted.insert(row.local_relpath);
    if (row.properties) actual_properties[row.local_relpath] = std::move(*row.properties);
  });
  db.reset();

  WorkTreeStatus status;
  status.root = root;
  status.vcs = "svn";
  std::vector<const std::string*> folders;
  for (const auto& [relpath, node] : nodes) {
    const fs::path path = relpath.empty() ? root : root / relpath;
    std::optional<PathStateKind> state;
    const bool normal = node.presence == "normal";
    if (conflicted.count(relpath) != 0) {
      state = PathStateKind::Conflict;
    } else if (normal && node.op_depth >= 1) {
      state = node.has_base ? PathStateKind::Modified : PathStateKind::Added;
      if (node.kind == "dir" && is_folder(path, true)) folders.push_back(&relpath);
    } else if (normal && node.kind == "dir") {
      if (is_folder(path, true)) folders.push_back(&relpath);
      else state = PathStateKind::Deleted;
    } else if (normal) {
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0) state = PathStateKind::Deleted;
      else if (node.kind == "file" && svn_file_modified(root, node, path, info)) state = PathStateKind::Modified;
    } else if (node.presence == "base-deleted") {
      state = PathStateKind::Deleted;
    }
    if (state && !relpath.empty()) record_path_state(status, path, *state);
  }

  for (const std::string* relpath : folders) {
    const WcNode& node = nodes.at(*relpath);
    const auto actual = actual_properties.find(*relpath);
    std::vector<std::string> patterns = svn_default_ignores();
    const std::string* properties = actual != actual_properties.end() ? &actual->second
                                    : node.properties                 ? &*node.properties
                                                                      : nullptr;
    if (properties != nullptr)
      for (std::string& p : svn_ignore_patterns(*properties)) patterns.push_back(std::move(p));
    const fs::path folder = relpath->empty() ? root : root / *relpath;
    const std::string prefix = relpath->empty() ? std::string() : *relpath + "/";
    record_unversioned_entries(status, folder, patterns, [&](const std::string& name) {
      return name == ".svn" || nodes.count(prefix + name) != 0;
    });
  }

  status.head = svn_head_of(root_repos_path);
  status.revision = "r" + std::to_string(root_revision);
  return status;
}

}  // namespace quendral::vcs

/*
 * Builds the listings of the read-only places: commit trees, histories, branches, worktrees, ZFS
 * snapshots and package files. list_read_only_place picks one builder by how the path parses, then
 * passes the result through drop_hidden_entries. The builders put a ".." row first, which leads
 * out of the virtual place, and follow it with rows whose stored place is where entering them
 * goes. A folder that exists on disk takes precedence over all of these and is listed as it is.
 */
#include "core/history/place_listing.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "core/base/utf8.h"
#include "core/fs/copy_engine.h"
#include "core/places/place_refusals.h"
#include "core/places/place_registry.h"
#include "core/history/commit_lists.h"
#include "core/history/entry_names.h"
#include "core/history/history_paths.h"
#include "core/history/package_files.h"
#include "core/history/system_tool.h"
#include "core/history/worktree_list.h"
#include "core/history/zfs.h"
#include "core/text/white_space.h"
#include "core/vcs/detect_vcs.h"

namespace quendral::history {
namespace fs = std::filesystem;

namespace {

// The ".." entry, leading to `to`.
FolderEntry up_to(const fs::path& to) { return parent_row(to); }

// A folder entry standing for the whole path `path`.
FolderEntry folder_entry(std::string name, std::string_view path, std::int64_t time) {
  // The stored place is the complete target and not the folder around the entry, so the name shown
  // can be free text such as a commit's title. The mode has no write bits.
  FolderEntry e;
  e.name = std::move(name);
  e.place = EntryPlace(path);
  e.is_dir = true;
  e.mode = S_IFDIR | 0555;
  e.mtime_ns = entry_time_ns(time, 0);
  return e;
}

// Where there is no parent, ".." leads back to the path itself.
fs::path parent_or_self(const fs::path& path) {
  fs::path parent = parent_folder(path);
  return parent.empty() ? path : parent;
}

std::uint16_t mode_of_kind(std::string_view kind) {
  if (kind == "tree") return S_IFDIR | 0555;
  if (kind == "link") return S_IFLNK | 0777;
  if (kind == "exec") return S_IFREG | 0555;
  if (kind == "blob") return S_IFREG | 0444;
  return 0;  // a submodule's commit
}

// A: the tree of a commit.
Result<PlaceListing> list_commit_tree(const fs::path& path, const HistoryLocation& location) {
  const vcs::Vcs& backend = vcs::detect_vcs(location.repo_dir);
  Result<vcs::CommitRow> commit = backend.commit_info(location.repo_dir, *location.commit);
  if (!commit) return std::move(commit).error();
  Result<std::vector<vcs::TreeEntry>> tree = backend.list_tree(location.repo_dir, *location.commit, location.inner);
  if (!tree) return std::move(tree).error();
  // Below the top, an empty answer means that the commit has no such folder. At the top it is a
  // commit without files, which is listed with only its ".." row.
  if (tree->empty() && !location.inner.empty())
    return fs_error(IoKind::NotFound,
                    Message("history.not_in_commit", {{"path", location.inner}, {"rev", *location.commit}}));
  PlaceListing listing;
  listing.entries.push_back(up_to(parent_or_self(path)));
  const EntryPlace folder(path.native());
  for (const vcs::TreeEntry& t : *tree) {
    FolderEntry& e = listing.entries.emplace_back();
    e.name = t.name;
    e.place = folder;
    // Unlike in folder_entry, the place here is the folder around the entry, so the flag is needed
    // for the name to be joined to it.
    e.place_is_folder = true;
    e.size = t.size;
    // Each row shows the time of the commit being viewed, not of the last change to that entry.
    e.mtime_ns = entry_time_ns(commit->time, 0);
    e.mode = mode_of_kind(t.kind);
    e.is_dir = t.kind == "tree";
    e.is_link = t.kind == "link";
    e.is_executable = t.kind == "exec";
    e.is_hidden = !t.name.empty() && t.name.front() == '.';
  }
  return listing;
}

// The entries of the commits, each named as commit_entry_names names it.
// Each one's path is history_entry_path's for its commit, joined here as
// text to the history's own path, which is taken apart once for all.
void add_commit_entries(std::vector<FolderEntry>& entries, const HistoryLocation& location,
                        const std::vector<vcs::CommitRow>& rows) {
  std::vector<std::string> names = commit_entry_names(rows);
  const std::string history = history_entry_path(location.base, location.scope, std::nullopt).native();
  std::string path;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    path.assign(history).append("/").append(std::string_view(rows[i].id).substr(0, 12));
    entries.push_back(folder_entry(std::move(names[i]), path, rows[i].time));
  }
}

// B: a history.
Result<PlaceListing> list_history(const fs::path& path, const HistoryLocation& location,
                                  const ListingRequest& request) {
  vcs::RowsAhead ahead;
  const bool send_ahead = request.ahead && request.ahead_count > 0;
  if (send_ahead) {
    ahead.count = request.ahead_count;
    // The callback refers to locals and parameters of this function, so it must not be kept or
    // called after list_history returns.
    ahead.send = [&](const std::vector<vcs::CommitRow>& rows) {
      // The early batch starts with the same ".." row and is built by the same function as the
      // full list, so its rows match the ones that replace them.
      std::vector<FolderEntry> first{up_to(location.repo_dir)};
      add_commit_entries(first, location, rows);
      request.ahead(std::move(first));
    };
  }
  Result<SharedCommits> commits = history_commits(location, send_ahead ? &ahead : nullptr);
  if (!commits) return std::move(commits).error();
  // Done only after the commits were read, so a failed read leaves no graph remembered for this
  // path.
  remember_history_graph(path, *commits);
  PlaceListing listing;
  listing.entries.reserve((*commits)->size() + 1);
  listing.entries.push_back(up_to(location.repo_dir));
  add_commit_entries(listing.entries, location, **commits);
  return listing;
}

// C: branches.
Result<PlaceListing> list_branches(const HistoryLocation& location) {
  Result<std::vector<vcs::BranchRow>> branches = vcs::detect_vcs(location.repo_dir).branches(location.repo_dir);
  if (!branches) return std::move(branches).error();
  const fs::path folder = location.repo_dir / "@branches";
  PlaceListing listing;
  listing.entries.push_back(up_to(location.repo_dir));
  std::map<std::string, std::size_t> seen;  // branches so far at each commit
  for (const vcs::BranchRow& row : *branches) {
    // Branches at the same commit need different paths, so each further one takes one more
    // character of the id: the first gets 12, the second 13, the third 14, up to the length of the
    // id. Every one is still a prefix of the same commit.
    const std::size_t n = std::min(row.commit.size(), 12 + seen[row.commit]++);
    const fs::path commit = folder / row.commit.substr(0, n);
    const auto time = static_cast<std::int64_t>(row.time);
    listing.entries.push_back(folder_entry(branch_entry_name(row), commit.native(), time));
  }
  return listing;
}

// D: worktrees.
Result<PlaceListing> list_worktrees(const HistoryLocation& location, const ListingRequest& request) {
  // Worktree rows come ready made, with the request passed along; only the way back to the
  // repository is added here.
  Result<std::vector<FolderEntry>> worktrees = worktree_entries(location.repo_dir, request);
  if (!worktrees) return std::move(worktrees).error();
  PlaceListing listing;
  listing.entries.push_back(up_to(location.repo_dir));
  for (FolderEntry& e : *worktrees) listing.entries.push_back(std::move(e));
  return listing;
}

// E: the snapshots of the dataset that holds `folder`.
Result<PlaceListing> list_snapshots(const fs::path& folder, const fs::path& mount_table) {
  std::optional<ZfsDataset> dataset = zfs_place_of(folder, mount_table);
  if (!dataset)
    return fs_error(IoKind::NotFound, Message("zfs.not_zfs", {{"dir", to_valid_utf8(folder.string())}}));
  Result<std::vector<ZfsSnapshot>> snapshots = zfs_snapshots(dataset->name);
  if (!snapshots) return std::move(snapshots).error();
  const fs::path mount = dataset->mount_point;
  fs::path inside;
  std::error_code ec;
  // The mount point is compared with the resolved folder, since a symbolic link on the way would
  // hide their relation.
  const fs::path real = fs::weakly_canonical(folder, ec);
  if (!ec) {
    const fs::path relative = real.lexically_relative(mount);
    // Keeps the folder's position within the dataset: for /tank/home/work/docs on a mount at
    // /tank/home it is work/docs. The mount point itself gives "." and a folder outside gives
    // "..", and both leave `inside` empty, so the rows lead to the top of each snapshot.
    if (!relative.empty() && relative != "." && *relative.begin() != "..") inside = relative;
  }
  PlaceListing listing;
  listing.entries.push_back(up_to(folder));
  // `referenced` runs in step with the entries, so the ".." row needs a value too.
  listing.referenced.push_back(0);
  for (const ZfsSnapshot& s : *snapshots) {
    // With the folder above, a snapshot s leads to /tank/home/.zfs/snapshot/s/work/docs. The
    // target is not looked up, so a snapshot taken before the folder existed still has its row.
    fs::path target = mount / ".zfs" / "snapshot" / s.name;
    if (!inside.empty()) target /= inside;
    // Clamped before the cast, so that a time beyond the signed range does not turn negative.
    const auto created = static_cast<std::int64_t>(std::min<std::uint64_t>(s.creation, INT64_MAX));
    FolderEntry e = folder_entry(s.name, target.native(), created);
    e.size = s.used;
    listing.entries.push_back(std::move(e));
    listing.referenced.push_back(s.refer);
  }
  return listing;
}

// F: the files of the package that installed `file`.
Result<PlaceListing> list_package(const fs::path& file) {
  // Built once, as both failures show the same text; only the error kind tells an unknown owner
  // from a failed file list.
  const Message none("pkg.none", {{"name", to_valid_utf8(file.string())}});
  std::optional<std::string> package = pkg_which(file);
  if (!package) return fs_error(IoKind::NotFound, none);
  std::optional<std::string> files = run_system_tool("pkg", {"info", "-q", "-l", *package});
  if (!files) return fs_error(IoKind::Other, none);
  PlaceListing listing;
  listing.entries.push_back(up_to(parent_or_self(file)));
  std::string_view rest = *files;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = trim_white_space(rest.substr(0, nl));
    // The last line may lack a newline. npos must then end the loop, since npos + 1 is 0 and would
    // start over at the same text.
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // Blank lines and lines that are not absolute paths are not files.
    if (line.empty() || line.front() != '/') continue;
    FolderEntry& e = listing.entries.emplace_back();
    e.name = line;
    e.place = EntryPlace(line);
    struct stat st {};
    // lstat describes a link itself and not its target. A file that is gone from the disk keeps
    // its row, just without size, time and mode.
    if (::lstat(std::string(line).c_str(), &st) == 0) {
      e.size = static_cast<std::uint64_t>(st.st_size);
      e.mtime_ns = entry_time_ns(st.st_mtim.tv_sec, 0);
      e.mode = static_cast<std::uint16_t>(st.st_mode);
      e.is_link = S_ISLNK(st.st_mode);
    }
  }
  return listing;
}

// H: a plain folder, with the way back from the top of a ZFS snapshot to
// the snapshot list it was entered from.
Result<PlaceListing> list_plain_folder(const fs::path& path, bool show_hidden) {
  Result<std::vector<FolderEntry>> entries = read_folder(path, show_hidden);
  if (!entries) return std::move(entries).error();
  PlaceListing listing{std::move(entries).value(), std::nullopt, false, {}};
  std::optional<SnapshotPath> snapshot = split_zfs_snapshot_path(path);
  // At the top of a snapshot such as /tank/.zfs/snapshot/s, ".." would lead to
  // /tank/.zfs/snapshot; it is pointed at /tank/@snapshots instead. Deeper folders keep their
  // normal parent.
  if (snapshot && snapshot->inside.empty() && !listing.entries.empty() && listing.entries.front().is_parent_row())
    listing.entries.front() = up_to(snapshot->mount / "@snapshots");
  return listing;
}

// Follows symbolic links, so a link to a folder counts as one.
bool is_folder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Removes hidden rows while keeping `referenced` aligned with the entries that remain; a listing
// that came without such values stays without them.
void drop_hidden_entries(PlaceListing& listing, bool show_hidden) {
  if (show_hidden) return;
  std::vector<FolderEntry> kept;
  std::vector<std::uint64_t> referenced;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    // The ".." row stays even if it is marked hidden, so there is still a way out.
    if (listing.entries[i].is_hidden && !listing.entries[i].is_parent_row()) continue;
    kept.push_back(std::move(listing.entries[i]));
    if (i < listing.referenced.size()) referenced.push_back(listing.referenced[i]);
  }
  listing.entries = std::move(kept);
  if (!listing.referenced.empty()) listing.referenced = std::move(referenced);
}

Result<PlaceListing> list_read_only_place(const fs::path& path, const ListingRequest& request) {
  // Tested before the path is parsed, so a real folder named "@history" shows its own contents.
  // read_folder has been given the hidden setting, so this return needs no filter.
  if (is_folder(path)) return list_plain_folder(path, request.show_hidden);
  // The choice sits in a lambda so that each of its returns still passes through the hidden filter
  // below.
  Result<PlaceListing> listing = [&]() -> Result<PlaceListing> {
    if (std::optional<HistoryLocation> location = parse_history_location(path)) {
      // The commit is tested before the place, so a commit entered from the branch list shows its
      // tree just as one entered from the history does.
      if (location->commit) return list_commit_tree(path, *location);
      if (location->place == HistoryPlace::History) return list_history(path, *location, request);
      if (location->place == HistoryPlace::Branches) return list_branches(*location);
      return list_worktrees(*location, request);
    }
    if (std::optional<fs::path> folder = snapshots_place_of(path)) return list_snapshots(*folder, request.mount_table);
    if (std::optional<fs::path> file = package_place_of(path)) return list_package(*file);
    // Folders inside archives are listed by the archive places.
    if (split_at_archive(path)) return place_not_ready(path);
    // The path is neither a folder nor a known place, so the outcome of read_folder is the answer.
    return list_plain_folder(path, request.show_hidden);
  }();
  if (listing) drop_hidden_entries(*listing, request.show_hidden);
  return listing;
}

}  // namespace quendral::history

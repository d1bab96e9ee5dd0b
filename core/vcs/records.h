#pragma once
// What the version-control backends answer with: the state of a work tree,
// branches, commits, tree entries, short commit facts, the last commits of a
// folder's entries and commit messages for the search store.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/message.h"

namespace quendral::vcs {

// The state of one path; the order matters: a folder takes the largest
// state of what lies below it.
enum class PathStateKind : std::uint8_t {
  Ignored = 0,
  Untracked = 1,
  Added = 2,
  Renamed = 3,  // also copied
  Deleted = 4,
  Modified = 5,
  Conflict = 6,
};

struct PathState {
  bool staged = false;
  PathStateKind state = PathStateKind::Modified;
  bool operator==(const PathState&) const = default;
};

// The status of one work tree. Each backend fills what its system knows;
// the rest stays empty or 0.
struct WorkTreeStatus {
  std::filesystem::path root;
  std::string_view vcs;  // the backend's name
  std::string head;      // branch, bookmark or tag; git: "(detached)"
  std::optional<std::string> revision;  // shown in front of `head` (svn, jj)
  std::optional<std::string> oid;       // git: the commit id's first 7 characters
  std::optional<std::string> upstream;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  std::optional<std::string> worktree;       // git: a linked worktree's name
  std::optional<std::string_view> operation;  // "rebase", "merge", "cherry_pick", "revert", "bisect", "conflict"
  std::filesystem::path git_dir;
  std::filesystem::path common_dir;
  std::uint32_t staged = 0;
  std::uint32_t modified = 0;
  std::uint32_t deleted = 0;
  std::uint32_t untracked = 0;
  std::uint32_t conflicts = 0;
  std::uint32_t stash = 0;
  // Every path the status names by its full path, and the folders between
  // it and `root`.
  std::unordered_map<std::string, PathState> paths;
};

// One branch (git) or bookmark (jj, hg).
struct BranchRow {
  std::string name;  // without refs/heads/ or refs/remotes/
  std::string commit;
  std::string author;
  std::string subject;
  std::uint64_t time = 0;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  bool remote = false;
  bool current = false;
  bool operator==(const BranchRow&) const = default;
};

// Where a commit stands when a branch is compared with its upstream.
enum class CommitSide : std::uint8_t {
  Ahead = 0,   // only on this side: not pushed
  Behind = 1,  // only on the upstream's side: not merged
  Neither = 2,
};

// One commit of a list.
struct CommitRow {
  std::string id;
  std::int64_t time = 0;
  std::string author;
  std::vector<std::string> parents;  // in git's order, first parent first
  std::vector<std::string> refs;     // decorations as git prints them
  std::string subject;
  CommitSide side = CommitSide::Neither;
  bool operator==(const CommitRow&) const = default;
};

struct CommitList {
  std::vector<CommitRow> rows;  // newest first
  bool truncated = false;       // more exist, or the reading was cut by its time limit
};

// One entry of a folder at a revision.
struct TreeEntry {
  std::string name;
  std::string_view kind;  // "tree", "blob", "link", "exec" or "commit"
  std::uint64_t size = 0;
  bool operator==(const TreeEntry&) const = default;
};

// A commit as the panels show an entry's last commit.
struct CommitSummary {
  std::string author;
  std::string short_id;
  std::string subject;
  std::uint64_t time = 0;
  bool operator==(const CommitSummary&) const = default;
};

struct PathHistory {
  std::map<std::string, std::optional<CommitSummary>> last_commits;
  bool complete = true;
};

// One commit of a commit-message log, as the search store keeps it.
struct LogRecord {
  std::string id;
  std::uint64_t time = 0;
  std::string text;  // header line, message, one line per changed name
  bool operator==(const LogRecord&) const = default;
};

// The bytes of a file at a revision, cut at the caller's cap.
struct FileBytes {
  std::string bytes;
  bool cut = false;
};

// A commit's diff; a diff too long to show whole comes cut, with a note to
// put in front of it.
struct CommitDiff {
  std::string bytes;
  std::optional<Message> note;
};

}  // namespace quendral::vcs

/*
 * Cuts the porcelain text at NULs and sorts the records by their one-character first word: headers
 * fill the branch and stash fields, while path records go to enter_path, which stores the path
 * and, where asked, its folders. Counters and entries are separate: one path can raise two
 * counters but has a single state. A second way in takes one path at a time from a caller that
 * already knows its state and stage.
 */
#include "core/vcs/porcelain_status.h"

#include <charconv>
#include <cstdint>

#include "core/vcs/roll_up.h"

namespace quendral::vcs {
namespace {

// The text after the n-th space of the record, or none when it has fewer.
std::optional<std::string_view> after_spaces(std::string_view record, int n) {
  // A path may hold spaces itself, so the fields in front of it are counted off instead of
  // splitting the whole record.
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t space = record.find(' ', at);
    if (space == std::string_view::npos) return std::nullopt;
    at = space + 1;
  }
  return record.substr(at);
}

// A record's path without the "/" git puts after a folder; empty when the
// record names no path below the top.
std::string_view path_in(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return path;
}

// A decimal number of `digits` after an optional "+"; 0 for anything else.
std::uint32_t count_of(std::string_view digits) {
  // from_chars accepts no plus sign, so it is dropped first. A number too large for 32 bits ends
  // as 0, like "12x".
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::uint32_t value = 0;
  if (digits.empty()) return 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return value;
}

void read_header(WorkTreeStatus& status, std::string_view record) {
  std::string_view rest = record.substr(record.find(' ') + 1);  // after "#"
  const std::size_t space = rest.find(' ');
  const std::string_view key = rest.substr(0, space);
  const std::string_view value = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  if (key == "branch.oid") {
    status.oid = std::string(value.substr(0, 7));
  } else if (key == "branch.head") {
    status.head = std::string(value);
  } else if (key == "branch.upstream") {
    status.upstream = std::string(value);
  } else if (key == "branch.ab") {
    const std::size_t gap = value.find(' ');
    const std::string_view first = value.substr(0, gap);
    const std::string_view second = gap == std::string_view::npos ? std::string_view() : value.substr(gap + 1);
    // For "+3 -1" the sign is cut from each half, which gives ahead 3 and behind 1.
    status.ahead = first.size() > 1 ? count_of(first.substr(1)) : 0;
    status.behind = second.size() > 1 ? count_of(second.substr(1, second.find(' ') - 1)) : 0;
  } else if (key == "stash") {
    status.stash = count_of(value);
  }
}

// The state of a changed or renamed entry from its index and work-tree letters.
PathStateKind changed_state(char x, char y) {
  // The work-tree letter goes first: "AD", added to the index and then deleted on disk, is
  // Deleted, and "AM" is Modified.
  if (y == 'D') return PathStateKind::Deleted;
  if (y == 'M' || y == 'T') return PathStateKind::Modified;
  // "." means the work tree matches the index, so the index letter decides: "R." is Renamed and
  // "M." is Modified.
  if (y == '.') {
    if (x == 'A') return PathStateKind::Added;
    if (x == 'C' || x == 'R') return PathStateKind::Renamed;
    if (x == 'D') return PathStateKind::Deleted;
    return PathStateKind::Modified;
  }
  if (x == 'A' || y == 'A') return PathStateKind::Added;
  if (x == 'R' || x == 'C') return PathStateKind::Renamed;
  return PathStateKind::Modified;
}

void read_changed(WorkTreeStatus& status, std::string_view record, int spaces_before_path) {
  // Both letters sit at fixed places, so the record must reach index 3 before they are read.
  if (record.size() < 4 || record[1] != ' ') return;
  const char x = record[2];
  const char y = record[3];
  std::optional<std::string_view> path = after_spaces(record, spaces_before_path);
  if (!path || path_in(*path).empty()) return;
  // The counters do not exclude each other: "MM" adds one to staged and one to modified, while its
  // entry gets the single state Modified with the staged flag. A path entered with `git add -N`
  // shows as ".A" and counts as staged too.
  if (x != '.' || y == 'A') ++status.staged;
  if (y == 'M' || y == 'T') ++status.modified;
  if (y == 'D') ++status.deleted;
  enter_path(status, *path, PathState{x != '.', changed_state(x, y)}, true);
}

}  // namespace

WorkTreeStatus parse_git_status(const std::filesystem::path& root, std::string_view text) {
  WorkTreeStatus status;
  status.root = root;
  bool skip_next = false;  // the old path after a rename
  std::size_t at = 0;
  // A text that ends in NUL yields one last empty record, which the space test below drops.
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\0', at), text.size());
    const std::string_view record = text.substr(at, end - at);
    at = end + 1;
    // An old path is plain text that could look like a record, such as "1 a", so it is passed over
    // before any test.
    if (skip_next) {
      skip_next = false;
      continue;
    }
    const std::size_t space = record.find(' ');
    if (space != 1) continue;  // the first word must be one character
    switch (record[0]) {
      case '#':
        read_header(status, record);
        break;
      case '1':
        // Eight fields stand before the path of a "1" record; a "2" record has one more, the
        // rename score, and a "u" record has ten.
        read_changed(status, record, 8);
        break;
      case '2':
        read_changed(status, record, 9);
        // Set even when read_changed refused the record, since the old path follows in the text
        // all the same.
        skip_next = true;
        break;
      case 'u':
        if (std::optional<std::string_view> path = after_spaces(record, 10); path && !path_in(*path).empty()) {
          ++status.conflicts;
          enter_path(status, *path, PathState{false, PathStateKind::Conflict}, true);
        }
        break;
      case '?':
        // substr(2) is in range because the space at index 1 makes the record at least two
        // characters long.
        if (path_in(record.substr(2)).empty()) break;
        ++status.untracked;
        enter_path(status, record.substr(2), PathState{false, PathStateKind::Untracked}, true);
        break;
      case '!':
        if (path_in(record.substr(2)).empty()) break;
        enter_path(status, record.substr(2), PathState{false, PathStateKind::Ignored}, false);
        break;
      default:
        break;
    }
  }
  return status;
}

// The counter follows the state alone: a Modified path with `staged` set raises modified, not
// staged. The flag goes to the entry and the folders above it.
void record_path_with_stage(WorkTreeStatus& status, std::string_view relative, PathStateKind state, bool staged) {
  switch (state) {
    case PathStateKind::Untracked:
      ++status.untracked;
      break;
    case PathStateKind::Added:
    case PathStateKind::Renamed:
      ++status.staged;
      break;
    case PathStateKind::Deleted:
      ++status.deleted;
      break;
    case PathStateKind::Modified:
      ++status.modified;
      break;
    case PathStateKind::Conflict:
      ++status.conflicts;
      break;
    case PathStateKind::Ignored:
      break;
  }
  enter_path(status, relative, PathState{staged, state}, true);
}

}  // namespace quendral::vcs

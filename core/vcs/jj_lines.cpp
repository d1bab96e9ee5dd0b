/*
 * Turns the text jj prints into status and branch records, line by line, skipping lines that do
 * not have the expected shape. parse_jj_summary builds a whole status, while read_jj_heads adds to
 * one its caller has already cleared. No function here runs a command.
 */
#include "core/vcs/jj_lines.h"

#include <algorithm>

#include "core/vcs/decimal.h"
#include "core/vcs/hg_lines.h"
#include "core/vcs/roll_up.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

// Enters a path keeping the higher state of an earlier entry.
void enter_keeping_higher(WorkTreeStatus& status, const std::string& relative, PathStateKind state) {
  // Entries are looked up by their path below status.root, so the root has to be set before the
  // first one is entered.
  auto known = status.paths.find((status.root / relative).string());
  if (known != status.paths.end() && known->second.state > state) state = known->second.state;
  enter_path(status, relative, PathState{false, state}, true);
}

}  // namespace

// For "src/{old => new}/a.txt" the parts "src/", "new" and "/a.txt" are joined. Text without the
// three marks in this order comes back unchanged.
std::string jj_renamed_path(std::string_view text) {
  const std::size_t open = text.find('{');
  const std::size_t arrow = text.find(" => ");
  const std::size_t close = text.find('}');
  if (open == std::string_view::npos || arrow == std::string_view::npos || close == std::string_view::npos ||
      !(open < arrow && arrow < close))
    return std::string(text);
  std::string path = std::string(text.substr(0, open)) + std::string(text.substr(arrow + 4, close - arrow - 4)) +
                     std::string(text.substr(close + 1));
  // An empty new part leaves a doubled slash: "src/{sub => }/a.txt" gives "src//a.txt" and then
  // "src/a.txt". The search resumes at the same place, so longer runs shrink as well. "{sub =>
  // }/a.txt" leaves a slash in front, which the next step removes.
  for (std::size_t at = path.find("//"); at != std::string::npos; at = path.find("//", at)) path.erase(at, 1);
  path.erase(0, path.find_first_not_of('/') == std::string::npos ? path.size() : path.find_first_not_of('/'));
  return path;
}

WorkTreeStatus parse_jj_summary(const fs::path& root, std::string_view output) {
  WorkTreeStatus status;
  status.root = root;
  for (const std::string& line : tool_output_lines(output)) {
    // A line is one letter, a space and the path; a first space anywhere else means it is no
    // summary line.
    if (line.size() < 2 || line.find(' ') != 1) continue;
    std::string path = line.substr(2);
    PathStateKind state;
    switch (line[0]) {
      // Additions, renames and copies count as staged, although jj has no index.
      case 'A': state = PathStateKind::Added; ++status.staged; break;
      case 'R':
      case 'C':
        state = PathStateKind::Renamed;
        ++status.staged;
        path = jj_renamed_path(path);
        break;
      case 'D': state = PathStateKind::Deleted; ++status.deleted; break;
      case 'M': state = PathStateKind::Modified; ++status.modified; break;
      default: continue;
    }
    enter_keeping_higher(status, path, state);
  }
  return status;
}

void read_jj_heads(WorkTreeStatus& status, std::string_view output) {
  for (const std::string& line : tool_output_lines(output)) {
    // Asking for up to five fields lets a row with one separator too many show itself and be
    // dropped, instead of hiding it in the fourth.
    std::vector<std::string_view> f = unit_fields(line, 5);
    if (f.size() != 4) continue;
    if (f[0] == "true") {
      status.revision = std::string(f[1]);
      if (f[3] == "true") status.operation = "conflict";
    }
    // The first row with bookmarks names the head. If "@" has none and the next row says "main",
    // the revision comes from "@" and the head is "main".
    if (status.head.empty()) status.head = f[2];
  }
}

std::vector<BranchRow> parse_jj_bookmarks(std::string_view output) {
  std::vector<BranchRow> rows;
  for (const std::string& line : tool_output_lines(output)) {
    std::vector<std::string_view> f = unit_fields(line, 7);
    // The subject is the seventh field and keeps any further separators.
    if (f.size() != 7 || f[1] == "git") continue;
    BranchRow row;
    row.remote = !f[1].empty();
    // "main" on the remote "origin" becomes "main@origin", which keeps it apart from the local
    // "main".
    row.name = row.remote ? std::string(f[0]) + "@" + std::string(f[1]) : std::string(f[0]);
    // A bookmark on the working copy's parent counts as current too, as "@" is often a new commit
    // on top of it.
    row.current = !row.remote && f[5] == "true";
    row.commit = f[2];
    row.time = unsigned_decimal(f[3]).value_or(0);
    row.author = f[4];
    row.subject = f[6];
    rows.push_back(std::move(row));
  }
  // Local bookmarks move to the front, with jj's order kept within both groups.
  std::stable_partition(rows.begin(), rows.end(), [](const BranchRow& r) { return !r.remote; });
  return rows;
}

std::string jj_quoted_path(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace quendral::vcs

/*
 * Turns git's list of worktrees into folder entries whose names carry the state of each one. One
 * git call yields the records, then a further git status runs for each worktree that is neither
 * bare nor prunable, so the cost grows with their number. Failure of the list call ends the whole
 * listing, while a failed status only leaves its word out.
 */
#include "core/history/worktree_list.h"

#include <sys/stat.h>

#include "core/base/utf8.h"
#include "core/vcs/git_command.h"
#include "core/vcs/tool_output.h"

namespace quendral::history {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> canonical_of(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return out;
}

std::string words_of(const ListingRequest& request, const Message& message) {
  // Without a renderer the message's key stands in for the text.
  return request.words ? request.words(message) : message.key;
}

// "clean" or "dirty" by git's status of the worktree; none when it fails.
std::optional<std::string_view> cleanliness(const fs::path& folder) {
  ProcessCommand command = vcs::git_command_in_repo(folder);
  for (const char* a : {"status", "--porcelain", "-unormal", "--ignore-submodules=dirty"}) command.arg(a);
  Result<std::string> out = vcs::checked_output(command);
  if (!out) return std::nullopt;
  // Porcelain status prints nothing for an unchanged tree, so empty output means clean; untracked
  // files print lines and make it dirty.
  return out->empty() ? "worktrees.clean" : "worktrees.dirty";
}

}  // namespace

Result<std::vector<FolderEntry>> worktree_entries(const fs::path& repo_dir, const ListingRequest& request) {
  const std::optional<fs::path> here = canonical_of(repo_dir);
  ProcessCommand command = vcs::git_command_in_repo(repo_dir);
  command.arg("worktree").arg("list").arg("--porcelain").arg("-z");
  Result<std::string> listed = vcs::checked_output(command);
  if (!listed) return std::move(listed).error();
  const std::vector<WorktreeRecord> records = parse_worktree_list(to_valid_utf8(*listed));

  std::vector<FolderEntry> entries;
  for (const WorktreeRecord& record : records) {
    const fs::path folder = record.folder;
    const std::optional<fs::path> real = canonical_of(folder);
    // Both paths must have resolved before they are compared, since two empty optionals would be
    // equal and mark the wrong entry.
    std::string name = here && real && *here == *real ? "* " : "";
    std::string last = folder.filename().string();
    // A folder such as "/" or one with a trailing slash has no usable last name, so the full path
    // is shown.
    if (last.empty() || last == "." || last == "..") last = record.folder;
    name += to_valid_utf8(last);
    std::string label;
    if (record.branch)
      label = *record.branch;
    else if (record.bare)
      label = words_of(request, Message("worktrees.bare"));
    else
      label = words_of(request, Message("git.detached", {{"commit", record.head.substr(0, 7)}}));
    name += " [";
    // An entry name must not hold a path separator, so the slash in "feature/login" becomes the
    // look-alike U+2215. Other bytes are copied unchanged, which keeps multi-byte characters
    // whole.
    for (char c : label) name += c == '/' ? std::string("\u2215") : std::string(1, c);
    name += "]";
    if (!record.bare && !record.prunable)
      if (std::optional<std::string_view> word = cleanliness(folder))
        name += " " + words_of(request, Message(std::string(*word)));
    if (record.locked) name += " " + words_of(request, Message("worktrees.locked"));
    if (record.prunable) name += " " + words_of(request, Message("worktrees.prunable"));

    FolderEntry& entry = entries.emplace_back();
    entry.name = name;
    entry.place = EntryPlace(record.folder);
    entry.is_dir = true;
    entry.mode = S_IFDIR | 0755;
    struct stat st {};
    // When stat fails, as for a deleted worktree folder, the entry stays listed with its default
    // time.
    if (::stat(folder.c_str(), &st) == 0) entry.mtime_ns = entry_time_ns(st.st_mtim.tv_sec, 0);
  }
  return entries;
}

}  // namespace quendral::history

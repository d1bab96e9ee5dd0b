// Reading `git worktree list --porcelain -z`.

#include "core/history/worktree_list.h"

namespace quendral::history {

std::vector<WorktreeRecord> parse_worktree_list(std::string_view text) {
  std::vector<WorktreeRecord> out;
  bool started = false;
  std::size_t at = 0;
  while (at < text.size()) {
    // Without a closing NUL the line runs to the end of the text; at then lands one past the size
    // and the loop stops.
    const std::size_t end = std::min(text.find('\0', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t space = line.find(' ');
    const std::string_view key = line.substr(0, space);
    // Flags such as "bare" may come without a space: the key is then the whole line and the value
    // empty.
    const std::string_view value = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (key == "worktree") {
      out.push_back(WorktreeRecord{std::string(value), {}, std::nullopt});
      started = true;
      continue;
    }
    if (!started) continue;
    // The reference is taken anew for each line because push_back may move the records.
    WorktreeRecord& record = out.back();
    if (key == "HEAD") {
      record.head = std::string(value);
    } else if (key == "branch") {
      constexpr std::string_view kHeads = "refs/heads/";
      std::string_view name = value;
      // "refs/heads/feature/x" becomes "feature/x"; a ref outside that prefix is kept whole.
      if (name.substr(0, kHeads.size()) == kHeads) name.remove_prefix(kHeads.size());
      record.branch = std::string(name);
    } else if (key == "bare") {
      record.bare = true;
    } else if (key == "locked") {
      record.locked = true;
    } else if (key == "prunable") {
      record.prunable = true;
    }
  }
  return out;
}

}  // namespace quendral::history

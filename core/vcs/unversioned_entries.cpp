/*
 * Walks one level of a folder and records what version control does not claim, as ignored or
 * untracked. Each name goes to the caller's `versioned` test first and only then to the patterns,
 * so a versioned file is not recorded even when a pattern fits it.
 */
#include "core/vcs/unversioned_entries.h"

#include <dirent.h>

#include "core/base/utf8.h"
#include "core/vcs/record_path_state.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

bool ignore_pattern_matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more byte and matching resumes after it: "*.o" on
      // "a.o.o" first stops at ".o", then moves on to the final ".o".
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void record_unversioned_entries(WorkTreeStatus& status, const fs::path& folder,
                                const std::vector<std::string>& patterns,
                                const std::function<bool(const std::string& name)>& versioned) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::size_t looked_at = 0;
  while (looked_at < FOLDER_LISTING_LIMIT) {
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    // Versioned entries count towards the limit too.
    ++looked_at;
    const std::string name = to_valid_utf8(raw);
    if (versioned(name)) continue;
    bool ignored = false;
    for (const std::string& pattern : patterns)
      if (ignore_pattern_matches(pattern, name)) {
        ignored = true;
        break;
      }
    // The path is built from the raw bytes, since the repaired name may not exist on disk.
    record_path_state(status, folder / fs::path(std::string(raw)),
                      ignored ? PathStateKind::Ignored : PathStateKind::Untracked);
  }
  ::closedir(dir);
}

}  // namespace quendral::vcs

#include "core/vcs/unversioned_entries.h"

#include <dirent.h>

#include <algorithm>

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
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void record_unversioned_entries(WorkTreeStatus& status, const HeldFolder& folder,
                                const std::vector<std::string>& patterns,
                                const std::vector<std::string_view>& versioned) {
  DIR* dir = folder.list();
  if (dir == nullptr) return;
  std::size_t looked_at = 0;
  std::string replaced;
  while (looked_at < FOLDER_LISTING_LIMIT) {
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    ++looked_at;
    std::string_view name = raw;
    if (!is_valid_utf8(raw)) {
      replaced = to_valid_utf8(raw);
      name = replaced;
    }
    if (std::binary_search(versioned.begin(), versioned.end(), name)) continue;
    bool ignored = false;
    for (const std::string& pattern : patterns)
      if (ignore_pattern_matches(pattern, name)) {
        ignored = true;
        break;
      }
    record_path_state(status, folder.path() / fs::path(std::string(raw)),
                      ignored ? PathStateKind::Ignored : PathStateKind::Untracked);
  }
  ::closedir(dir);
}

}  // namespace quendral::vcs

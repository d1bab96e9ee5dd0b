/*
 * Walks both paths in step up to the first differing component, passing over empty ones: "/a//b/"
 * equals "/a/b", but "/a/./b" does not.
 */
#include "core/vcs/same_path.h"

namespace quendral::vcs {

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto ai = a.begin(), bi = b.begin();
  auto skip_empty = [](std::filesystem::path::iterator& it, const std::filesystem::path& p) {
    while (it != p.end() && it->empty()) ++it;
  };
  while (true) {
    skip_empty(ai, a);
    skip_empty(bi, b);
    // If just one path has ended, it is a mere prefix of the other.
    if (ai == a.end() || bi == b.end()) return ai == a.end() && bi == b.end();
    if (*ai != *bi) return false;
    ++ai;
    ++bi;
  }
}

}  // namespace quendral::vcs

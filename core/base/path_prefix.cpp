/*
 * Walks both paths in step, component by component, so a match can end only at a component
 * boundary.
 */
#include "core/base/path_prefix.h"

namespace quendral {

bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix) {
  auto ip = path.begin(), ep = path.end();
  auto iff = prefix.begin(), ef = prefix.end();
  // A trailing slash gives an empty last component; skipping it makes "/a/" a prefix of "/a/b".
  auto skip_empty = [](auto& it, const auto& end) {
    while (it != end && it->empty()) ++it;
  };
  for (;;) {
    skip_empty(ip, ep);
    skip_empty(iff, ef);
    if (iff == ef) return true;
    if (ip == ep || ip->native() != iff->native()) return false;
    ++ip;
    ++iff;
  }
}

bool has_component(const std::filesystem::path& path, std::string_view name) {
  for (const auto& part : path)
    if (part.native() == name) return true;
  return false;
}

}  // namespace quendral

#include "core/fs/path_prefix.h"

namespace quendral {

bool path_starts_with(const std::filesystem::path& p, const std::filesystem::path& prefix) {
  auto a = p.begin();
  for (auto b = prefix.begin(); b != prefix.end(); ++b, ++a) {
    if (b->empty()) continue;  // a trailing separator
    if (a == p.end() || *a != *b) return false;
  }
  return true;
}

}  // namespace quendral

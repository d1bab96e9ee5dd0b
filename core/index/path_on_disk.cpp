#include "core/index/path_on_disk.h"

#include <sys/stat.h>

#include <optional>

#include "core/base/utf8.h"
#include "core/index/folder_listing.h"

namespace quendral {

namespace {

// The entry of `folder` whose name is `mended` once its broken sequences are
// replaced; none when no entry is.
std::optional<std::string> mended_entry(const std::string& folder, std::string_view mended) {
  std::optional<std::string> found;
  read_folder_entries(folder, [&](std::string_view name, ListedEntry::Kind) {
    if (!found && !is_valid_utf8(name) && to_valid_utf8(name) == mended) found = std::string(name);
  });
  return found;
}

}  // namespace

std::string path_on_disk(std::string_view path) {
  // The index's paths stand below its roots, which are absolute.
  if (!holds_replacement_character(path) || !path.starts_with('/')) return std::string(path);
  std::string out = "/";
  std::size_t at = 1;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    std::string next = join_folder_path(out, part);
    struct stat st {};
    if (holds_replacement_character(part) && ::lstat(next.c_str(), &st) != 0) {
      const std::optional<std::string> name = mended_entry(out, part);
      if (!name) return std::string(path);
      next = join_folder_path(out, *name);
    }
    out = std::move(next);
  }
  return out;
}

void find_hits_on_disk(std::vector<SearchHit>& hits) {
  for (SearchHit& hit : hits)
    if (holds_replacement_character(hit.path)) hit.path = path_on_disk(hit.path);
}

}  // namespace quendral

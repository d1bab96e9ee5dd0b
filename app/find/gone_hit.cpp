#include "app/find/gone_hit.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/base/utf8.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"

namespace quendral {

namespace {

namespace fs = std::filesystem;

// Nothing is there: the item is missing, or a folder on its way is a file.
// A refusal (no permission, a disk that does not answer) is no proof.
bool missing(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

}  // namespace

std::optional<std::string> gone_hit_text(const fs::path& path) {
  if (path.empty() || classify_place(path) != PlaceClass::Plain || !missing(path)) return std::nullopt;
  const fs::path folder = path.parent_path();
  const std::string shown = to_valid_utf8(path.native());
  if (!folder.empty() && folder != path && missing(folder))
    return tr("find.hit_folder_gone", {{"path", shown}, {"folder", to_valid_utf8(folder.native())}});
  return tr("find.hit_gone", {{"path", shown}});
}

}  // namespace quendral

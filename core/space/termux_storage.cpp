/*
 * Turns the entries of ~/storage that lead to folders into a sorted list of named places, which
 * stays empty outside Termux or when no home folder is known.
 */
#include "core/space/termux_storage.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "core/base/utf8.h"
#include "core/platform/platform_facts.h"
#include "core/platform/program_folders.h"

namespace quendral {
namespace fs = std::filesystem;

std::vector<StoragePlace> termux_storage_place() {
  std::vector<StoragePlace> places;
  if (!is_termux()) return places;
  const auto home = home_dir();
  if (!home) return places;
  const fs::path storage = *home / "storage";
  std::error_code ec;
  // A missing or unreadable folder sets ec, which ends the loop without throwing.
  for (fs::directory_iterator it(storage, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    const std::string name = it->path().filename().string();
    // Only the shown name is made valid UTF-8; the path keeps the bytes on disk, so it still
    // opens.
    places.push_back({to_valid_utf8(name), storage / name});
  }
  std::sort(places.begin(), places.end(), [](const StoragePlace& a, const StoragePlace& b) {
    if ((a.name == "shared") != (b.name == "shared")) return a.name == "shared";
    return a.name < b.name;
  });
  return places;
}

}  // namespace quendral

/*
 * Works out paths only and creates nothing: a free name for a converted copy, and the previews
 * folder.
 */
#include "core/tools/calibre_results.h"

#include <sys/stat.h>

#include "core/base/utf8.h"
#include "core/tools/copy_stem.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace fs = std::filesystem;

fs::path converted_copy_path(const fs::path& book, std::string_view extension) {
  const fs::path folder = book.has_parent_path() ? book.parent_path() : fs::path(".");
  const std::string stem = copy_stem(book);
  const std::string ext(extension);
  fs::path candidate = folder / (stem + "." + ext);
  struct stat st {};
  // lstat also counts a dangling symbolic link as taken. Any lstat failure ends the search, and at
  // the upper bound the last candidate is returned unchecked.
  for (unsigned n = 2; ::lstat(candidate.c_str(), &st) == 0 && n < 1000000; ++n)
    candidate = folder / (stem + " " + std::to_string(n) + "." + ext);
  return candidate;
}

std::optional<fs::path> previews_dir() {
  std::optional<fs::path> cache = platform_cache_dir();
  if (!cache) return std::nullopt;
  return *cache / "quendral" / "previews";
}

}  // namespace quendral

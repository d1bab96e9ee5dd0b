// Deleting members from an archive as the file operations do (rewriting it
// beside itself under the write lock): for bench/archive_rewrite.sh, which
// times it beside `7zz d` on a copy of the same archive.
//
//   quendral_archive_rewrite_driver ARCHIVE MEMBER...

#include <cstdio>
#include <set>
#include <string>

#include "core/archive/archive_write_lock.h"
#include "core/i18n/render.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ARCHIVE MEMBER...\n", argv[0]);
    return 2;
  }
  const std::set<std::string> gone(argv + 2, argv + argc);
  auto drop = [&](const std::string& name) -> std::optional<std::string> {
    if (gone.count(name)) return std::nullopt;
    return name;
  };
  auto written = quendral::create_archive_locked(argv[1], drop, {}, std::nullopt, false);
  if (!written) {
    std::fprintf(stderr, "%s\n", quendral::render(written.error()).c_str());
    return 1;
  }
  return 0;
}

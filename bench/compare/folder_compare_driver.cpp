// Compares two folders as Ctrl+F2 does, walk to summary, and exits: the
// program that bench/compare_folders.sh times next to `diff -rq`.
//
//   quendral_folder_compare_driver [--bytes] LEFT RIGHT
//
// --bytes compares files of equal size byte by byte (the menu's "Compare
// again, byte by byte"); else by size and date. Prints the summary; exit
// status 0 when the folders are the same, 1 when they differ.
#include <cstdio>
#include <cstring>

#include "core/compare/folder_compare.h"
#include "core/i18n/render.h"

int main(int argc, char** argv) {
  const bool by_content = argc == 4 && std::strcmp(argv[1], "--bytes") == 0;
  if (argc != 3 && !by_content) {
    std::fprintf(stderr, "usage: %s [--bytes] LEFT RIGHT\n", argv[0]);
    return 2;
  }
  quendral::FolderCompare compare(argv[argc - 2], argv[argc - 1], by_content);
  quendral::folder_compare_job(compare);
  std::lock_guard lock(compare.lock);
  std::string summary;
  for (const quendral::Message& part : quendral::compare_summary(compare.results))
    summary += (summary.empty() ? "" : " \u00b7 ") + quendral::render(part);
  std::printf("%s\n", summary.c_str());
  return compare.results.differs || compare.results.too_deep ? 1 : 0;
}

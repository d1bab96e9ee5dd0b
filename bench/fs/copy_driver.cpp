// Copies or moves one item with the copy engine, as a copy or move job does
// for each item, and exits: the program that bench/copy.sh times next to
// `cp -a` and `mv`.
//
//   quendral_copy_driver [--move] SOURCE DESTINATION
//
// A folder DESTINATION receives SOURCE under its own name; anything else is
// the new name. Exit status 0 on success, 1 with the error text on stderr.
#include <cstdio>
#include <optional>
#include <string_view>

#include "core/fs/item_operations.h"
#include "core/fs/move_log.h"
#include "core/i18n/render.h"

int main(int argc, char** argv) {
  const bool move = argc == 4 && std::string_view(argv[1]) == "--move";
  if (argc != 3 && !move) {
    std::fprintf(stderr, "usage: %s [--move] SOURCE DESTINATION\n", argv[0]);
    return 2;
  }
  const char* source = argv[argc - 2];
  const char* destination = argv[argc - 1];
  quendral::MoveLog log;
  auto done = move ? quendral::move_item(source, destination, std::nullopt, log)
                   : quendral::copy_item(source, destination, std::nullopt, false);
  if (!done) {
    std::fprintf(stderr, "%s\n", quendral::render(done.error()).c_str());
    return 1;
  }
  return 0;
}

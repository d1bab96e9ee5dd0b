// Lists the games of an SGF collection the way the Go view's scan does and
// prints how many it found, for bench/sgf_list.sh.
//
//   quendral_sgf_list_driver FILE

#include <atomic>
#include <cstdio>

#include "core/chess/go_game_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  quendral::GoGameList list;
  std::atomic<bool> cancel{false};
  quendral::chess::scan_go_file(argv[1], list, cancel);
  if (list.error) return 1;
  std::printf("%zu\n", list.rows.size());
  return 0;
}

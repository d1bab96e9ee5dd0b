// Lists the games of an SGF collection the way the Go view's scan does and
// prints how many it found, for bench/sgf_list.sh.
//
//   quendral_sgf_list_driver FILE

#include <atomic>
#include <cstdio>

#include "core/games/go_game.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  auto reader = quendral::open_game_text_file(argv[1], UINT64_MAX);
  if (!reader) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  quendral::GoGameList list;
  std::atomic<bool> cancel{false};
  quendral::scan_go_games(*reader, list, cancel);
  if (list.error) return 1;
  std::printf("%zu\n", list.rows.size());
  return 0;
}

// Lists the games of a games file the way the board view does (the lister
// thread of open_game_list, until done) and prints how many it found; with
// --sort-white also sorts the finished list by White and prints, on a
// second line, the milliseconds the sort took. For bench/game_list.sh.
//
//   quendral_game_list_driver [--sort-white] FILE

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/chess/game_list.h"
#include "core/chess/game_list_filter.h"

int main(int argc, char** argv) {
  using namespace quendral::chess;
  const bool sort_white = argc == 3 && std::strcmp(argv[1], "--sort-white") == 0;
  if (argc != 2 && !sort_white) {
    std::fprintf(stderr, "usage: %s [--sort-white] FILE\n", argv[0]);
    return 2;
  }
  auto file = open_game_list(argv[argc - 1]);
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", argv[argc - 1]);
    return 1;
  }
  GameList& list = *(*file)->list;
  for (;;) {
    {
      std::lock_guard lock(list.lock);
      if (list.done) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::size_t rows = 0;
  {
    std::lock_guard lock(list.lock);
    if (list.error) return 1;
    rows = list.rows.size();
  }
  std::printf("%zu\n", rows);
  if (sort_white) {
    GameFilter by_white;
    by_white.sort_key = GameSortKey::White;
    const auto start = std::chrono::steady_clock::now();
    const std::size_t sorted = filter_game_list(list, by_white).size();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (sorted != rows) return 1;
    std::printf("%lld\n", static_cast<long long>(ms.count()));
  }
  return 0;
}

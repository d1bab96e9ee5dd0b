// The chess core as a command of its own, for bench/chess_core.sh:
//   perft FEN DEPTH   prints the leaf count of the move tree
//   games FILE        reads every game of a PGN file into its move tree and
//                     its position keys; prints the number of games and keys
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/chess/game_summary.h"
#include "core/chess/pgn_game.h"
#include "core/chess/position_keys.h"
#include "core/chess/record_files.h"

int main(int argc, char** argv) {
  using namespace quendral::chess;
  if (argc == 4 && std::strcmp(argv[1], "perft") == 0) {
    const auto position = parse_fen(argv[2]);
    if (!position) return 2;
    std::printf("%llu\n", static_cast<unsigned long long>(perft(*position, std::atoi(argv[3]))));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "games") == 0) {
    std::atomic<std::uint64_t> counter{0};
    auto stream = open_game_text_file(argv[2], counter, UINT64_MAX);
    if (!stream) return 1;
    std::uint64_t games = 0, keys = 0;
    const auto walked = walk_text_games(*stream, 0, true, [&](const GameRowFields&, std::string_view text) {
      keys += game_position_keys(parse_pgn_game(text)).size();
      ++games;
      return true;
    });
    if (!walked) return 1;
    std::printf("%llu games, %llu keys\n", static_cast<unsigned long long>(games), static_cast<unsigned long long>(keys));
    return 0;
  }
  std::fprintf(stderr, "usage: %s perft FEN DEPTH | games FILE\n", argv[0]);
  return 2;
}

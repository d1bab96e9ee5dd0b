// The chess core as a command of its own, for bench/chess_core.sh:
//   perft FEN DEPTH   prints the leaf count of the move tree
//   games FILE        reads every game of a PGN file into its move tree and
//                     its position keys; prints the number of games and keys
//   random N PLIES    writes N random legal games of at most PLIES plies in
//                     long algebraic notation (the same games every time)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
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
    const auto walked = walk_text_games(*stream, 0, WalkedGame::Text, [&](const GameRowFields&, std::string_view text) {
      keys += game_position_keys(parse_pgn_game(text, PgnPositions::KeyOnly)).size();
      ++games;
      return true;
    });
    if (!walked) return 1;
    std::printf("%llu games, %llu keys\n", static_cast<unsigned long long>(games), static_cast<unsigned long long>(keys));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "random") == 0) {
    const long games = std::atol(argv[2]);
    const long plies = std::atol(argv[3]);
    std::mt19937_64 random(75);
    const char* names = "nbrq";
    for (long g = 1; g <= games; ++g) {
      std::printf("[Event \"g%ld\"]\n[White \"w%ld\"]\n[Black \"b%ld\"]\n[Result \"*\"]\n\n", g, g, g);
      Position position = Position::start();
      std::string line;
      for (long ply = 0; ply < plies; ++ply) {
        MoveList moves;
        position.legal_moves(moves);
        if (moves.empty()) break;
        const Move move = moves[random() % moves.size()];
        if (ply % 2 == 0) line += std::to_string(ply / 2 + 1) + ". ";
        line += square_name(move.from) + square_name(standard_to(move));
        if (move.kind == MoveKind::Promotion) line += names[static_cast<int>(move.promotion) - 1];
        line += ' ';
        position.play(move);
        if (line.size() > 70) {
          std::printf("%s\n", line.c_str());
          line.clear();
        }
      }
      std::printf("%s*\n\n", line.c_str());
    }
    return 0;
  }
  std::fprintf(stderr, "usage: %s perft FEN DEPTH | games FILE | random N PLIES\n", argv[0]);
  return 2;
}

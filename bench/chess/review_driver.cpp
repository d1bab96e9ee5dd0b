// The review of a whole game as a command of its own, for bench/review.sh:
//   game PLIES           prints a PGN game of that many plies, each move the
//                        first legal one after a fixed stride
//   fens FILE            prints the start position and the position after
//                        every main-line move of the game in FILE
//   review FILE ENGINE   reviews the game with ENGINE at Depth(12), without
//                        a cache; prints the number of moves reviewed
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/chess/pgn_game.h"
#include "core/chess/pgn_writer.h"
#include "core/chess/position_keys.h"
#include "core/chess/san.h"
#include "core/engine/game_review.h"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc == 3 && std::strcmp(argv[1], "game") == 0) {
    chess::Position position = chess::Position::start();
    std::vector<std::string> moves;
    for (int ply = 0; ply < std::atoi(argv[2]); ++ply) {
      chess::MoveList legal;
      position.legal_moves(legal);
      if (legal.empty()) break;
      const chess::Move move = legal[static_cast<std::size_t>(ply * 7 + 3) % legal.size()];
      moves.push_back(chess::san_of_move(position, move));
      position.play(move);
    }
    std::fputs(chess::line_to_pgn({}, chess::STANDARD_START_FEN, moves).c_str(), stdout);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "fens") == 0) {
    const chess::GameRecord game = chess::parse_pgn_game(read_file(argv[2]));
    std::printf("%s\n", chess::complete_fen(game.start_fen).c_str());
    const MainLine line = review_main_line(game);
    for (std::size_t i = 0; i < line.playable; ++i)
      std::printf("%s\n", game.nodes[line.nodes[i]].fen_after->c_str());
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "review") == 0) {
    const chess::GameRecord game = chess::parse_pgn_game(read_file(argv[2]));
    ChessConfig config;
    config.review_limit = "depth";
    config.review_depth = 12;
    auto [state, stop] = review_game(InstalledEngine{argv[3]}, config, game, std::nullopt);
    Review review = review_snapshot(state);
    while (!review.done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      review = review_snapshot(state);
    }
    if (review.error) {
      std::fprintf(stderr, "%s\n", review.error->debug_text().c_str());
      return 1;
    }
    std::printf("%zu moves reviewed\n", review.plies.size());
    return 0;
  }
  std::fprintf(stderr, "usage: %s game PLIES | fens FILE | review FILE ENGINE\n", argv[0]);
  return 2;
}

// Draws the Go view's board at the last node of an SGF game into an
// off-screen buffer, replayed from the root as every frame is, and prints
// the median time of one frame in microseconds, for bench/go_frame.sh. The
// area is 120 × 40 unless given: there a 19 × 19 board is drawn compact,
// two columns a point; at 200 × 60 each point is a block with its stone
// drawn as a mosaic.
//
//   quendral_go_frame_driver FILE FRAMES [WIDTH HEIGHT]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/boards/go_view.h"
#include "core/config/theme.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s FILE FRAMES [WIDTH HEIGHT]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  quendral::GoView view;
  view.path = argv[1];
  view.game = quendral::read_go_game(text.str());
  if (view.game->nodes.empty()) return 1;
  view.node = 0;
  while (!view.game->nodes[view.node].children.empty()) view.node = view.game->nodes[view.node].children.front();
  const quendral::Theme theme;
  const int frames = std::max(1, std::atoi(argv[2]));
  const auto width = static_cast<std::uint16_t>(argc == 5 ? std::clamp(std::atoi(argv[3]), 1, 1000) : 120);
  const auto height = static_cast<std::uint16_t>(argc == 5 ? std::clamp(std::atoi(argv[4]), 1, 1000) : 40);
  std::vector<double> times;
  for (int i = 0; i < frames; ++i) {
    quendral::term::Buffer buffer(quendral::term::Rect{0, 0, width, height});
    const auto start = std::chrono::steady_clock::now();
    quendral::draw_go_board(view, buffer, theme, buffer.area());
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%.0f\n", times[(times.size() - 1) / 2]);
  return 0;
}

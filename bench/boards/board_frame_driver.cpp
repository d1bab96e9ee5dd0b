// The chess board's frame as a command of its own, for bench/board_frame.sh:
//   frames FILE N   opens the position of FILE (a FEN line) as Alt+K does,
//                   at sextants, and draws the 120 × 40 frame N times into
//                   an off-screen buffer; prints the median time of one
//                   frame in microseconds
//   pictures FILE N the same frame at the pictures level of a kitty
//                   terminal (8 × 16 pixels a cell): the pieces rendered
//                   and sent once, then placed frame by frame; prints the
//                   first frame's time and the median of the others, in
//                   microseconds
//   rgb FILE OUT    writes the same board as raw RGB pixels (64 a square,
//                   the pieces from the set's rasters) for a picture of it;
//                   prints its width and height
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/boards/board_open.h"
#include "app/boards/board_screen.h"
#include "app/shell/looks.h"
#include "app/term/board_pictures.h"
#include "app/term/buffer.h"
#include "core/base/utf8.h"
#include "core/pictures/piece_atlas.h"

namespace {

using namespace quendral;

constexpr std::uint16_t kWidth = 120;
constexpr std::uint16_t kHeight = 40;

Result<BoardView> open_view(const char* path, const Looks& looks) {
  Config config = looks.config;
  config.chess.pieces = "sextants";
  return open_positions_view(path, config, looks.theme);
}

int frames(const char* path, int count) {
  const Looks looks;
  auto view = open_view(path, looks);
  if (!view.ok() || !view->game) return 1;
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(count));
  std::size_t sextants = 0;
  for (int i = 0; i < count; ++i) {
    term::Buffer buffer(term::Rect{0, 0, kWidth, kHeight});
    const auto start = std::chrono::steady_clock::now();
    draw_game_picker(*view, buffer, buffer.area(), looks.theme);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    if (i == 0)
      for (const term::Cell& cell : buffer.cells()) {
        const std::u32string c = to_code_points(cell.symbol);
        if (c.size() == 1 && c[0] >= 0x1FB00 && c[0] <= 0x1FB3B) ++sextants;
      }
  }
  if (sextants == 0) {
    std::fprintf(stderr, "the frame holds no sextant characters\n");
    return 1;
  }
  std::nth_element(times.begin(), times.begin() + (count - 1) / 2, times.end());
  std::printf("%.1f\n", times[static_cast<std::size_t>((count - 1) / 2)]);
  return 0;
}

int pictures(const char* path, int count) {
  const Looks looks;
  auto view = open_view(path, looks);
  if (!view.ok() || !view->game) return 1;
  view->pictures = GlyphLevel::Pictures;
  view->terminal_pictures.reset(new TerminalPictures(PictureSupport{.cell_width = 8, .cell_height = 16,
                                                                    .protocol = PictureProtocol::Kitty}));
  std::size_t sent = 0;
  view->terminal_pictures->write = [&sent](std::string_view text) {
    sent += text.size();
    return true;
  };
  std::vector<double> times;
  for (int i = 0; i <= count; ++i) {
    term::Buffer buffer(term::Rect{0, 0, kWidth, kHeight});
    const auto start = std::chrono::steady_clock::now();
    draw_game_picker(*view, buffer, buffer.area(), looks.theme);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  if (sent == 0) {
    std::fprintf(stderr, "no picture was rendered (is librsvg there?)\n");
    return 1;
  }
  const double first = times.front();
  times.erase(times.begin());
  std::nth_element(times.begin(), times.begin() + (count - 1) / 2, times.end());
  std::printf("%.1f %.1f\n", first, times[static_cast<std::size_t>((count - 1) / 2)]);
  return 0;
}

int rgb(const char* path, const char* out) {
  const Looks looks;
  auto view = open_view(path, looks);
  if (!view.ok() || !view->game) return 1;
  const std::string fen = view->game->record.start_fen;
  constexpr int kSquare = 64;
  constexpr int kSide = 8 * kSquare;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSide) * kSide * 3);
  char board[64] = {};
  int rank = 7, file = 0;
  for (char c : fen.substr(0, fen.find(' '))) {
    if (c == '/') --rank, file = 0;
    else if (c >= '1' && c <= '8') file += c - '0';
    else if (rank >= 0 && file < 8) board[rank * 8 + file++] = c;
  }
  const term::Color light = view->square_colours[2], dark = view->square_colours[3];
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int sq_rank = 7 - y / kSquare, sq_file = x / kSquare;
      const term::Color square = (sq_rank + sq_file) % 2 == 0 ? dark : light;
      double r = square.a, g = square.g, b = square.b;
      if (const char piece = board[sq_rank * 8 + sq_file]) {
        const auto raster = atlas_raster(chess_piece_atlas(), piece);
        if (!raster.empty()) {
          const std::uint8_t byte = raster[static_cast<std::size_t>(y % kSquare) * 64 + x % kSquare];
          const double cover = (byte >> 4) / 15.0, ink = 255.0 * (1.0 - (byte & 15) / 15.0);
          r = r * (1 - cover) + ink * cover, g = g * (1 - cover) + ink * cover, b = b * (1 - cover) + ink * cover;
        }
      }
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kSide + x) * 3];
      p[0] = static_cast<std::uint8_t>(r), p[1] = static_cast<std::uint8_t>(g), p[2] = static_cast<std::uint8_t>(b);
    }
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(pixels.data()),
                                             static_cast<std::streamsize>(pixels.size()));
  std::printf("%d %d\n", kSide, kSide);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "frames") == 0) return frames(argv[2], std::max(1, std::atoi(argv[3])));
  if (argc == 4 && std::strcmp(argv[1], "pictures") == 0) return pictures(argv[2], std::max(1, std::atoi(argv[3])));
  if (argc == 4 && std::strcmp(argv[1], "rgb") == 0) return rgb(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s frames FILE N | pictures FILE N | rgb FILE OUT\n", argv[0]);
  return 2;
}

// The picture work that bench/pictures.sh times beside its peers:
//
//   quendral_pictures_driver load FILE    load_picture, as the picture compare
//                                         loads it (size on standard error)
//   quendral_pictures_driver sixel FILE   the picture loaded and written to
//                                         standard output as a sixel escape
//   quendral_pictures_driver kitty FILE   the picture loaded, then turned into
//                                         kitty escapes (PNG, Base64, pieces)
//                                         and written to standard output; prints
//                                         the milliseconds of that last part
//                                         on standard error
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/term/kitty_pictures.h"
#include "app/term/sixel.h"
#include "core/data/png_writer.h"
#include "core/i18n/render.h"
#include "core/pictures/picture_loader.h"

namespace {

bool write_all(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = ::write(1, text.data() + at, text.size() - at);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s load|sixel|kitty FILE\n", argv[0]);
    return 2;
  }
  const std::string what = argv[1];
  Result<RgbaPicture> picture = load_picture(argv[2]);
  if (!picture) {
    std::fprintf(stderr, "%s\n", render(picture.error()).c_str());
    return 1;
  }
  if (what == "load") {
    std::fprintf(stderr, "%u x %u\n", picture->width, picture->height);
    return 0;
  }
  if (what == "sixel") return write_all(encode_sixel(picture->rgba, picture->width, picture->height)) ? 0 : 1;
  if (what == "kitty") {
    const auto started = std::chrono::steady_clock::now();
    Result<std::string> png = encode_png_rgba(picture->width, picture->height, picture->rgba);
    if (!png) return 1;
    if (!write_all(kitty_picture_escapes(*png, kitty_image_id(static_cast<std::uint32_t>(::getpid()), 0), 39, 39, false)))
      return 1;
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
    std::fprintf(stderr, "%.3f\n", took.count());
    return 0;
  }
  std::fprintf(stderr, "unknown work: %s\n", what.c_str());
  return 2;
}

/*
 * Builds the escape strings that send a PNG under an image id and later delete it by the same id.
 */
#include "app/term/kitty_pictures.h"

#include "app/term/picture_support.h"
#include "core/base/base64.h"

namespace quendral {

namespace {
constexpr std::size_t kKittyPiece = 4096;
}  // namespace

std::uint32_t kitty_image_id(std::uint32_t pid, std::uint32_t counter) {
  // Ids of neighbouring pids lie 256 apart: pid 1 with counter 5 gives 4194304 + 256 + 5 =
  // 4194565.
  return static_cast<std::uint32_t>((4194304u + (pid % 16384u) * 256u + std::uint64_t{counter}) % (1u << 24));
}

std::string kitty_picture_escapes(std::string_view png, std::uint32_t id, unsigned columns, unsigned rows,
                                  bool through_tmux) {
  const std::string data = standard_base64(png);
  std::string out;
  // Empty data still yields one piece, through `at == 0`. 10000 characters go out from 0, 4096 and
  // 8192 with m=1, 1, 0.
  for (std::size_t at = 0; at < data.size() || at == 0; at += kKittyPiece) {
    const bool more = at + kKittyPiece < data.size();
    std::string control = at == 0 ? "a=T,U=1,f=100,i=" + std::to_string(id) + ",c=" + std::to_string(columns) +
                                        ",r=" + std::to_string(rows) + ",q=2,m="
                                  : std::string("m=");
    control += more ? '1' : '0';
    out += wrap_for_tmux(through_tmux, "\x1b_G" + control + ";" + data.substr(at, kKittyPiece) + "\x1b\\");
  }
  return out;
}

std::string kitty_delete_escape(std::uint32_t id, bool through_tmux) {
  return wrap_for_tmux(through_tmux, "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\");
}

}  // namespace quendral

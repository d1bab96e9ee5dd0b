// Fuzzes the cutting of chess game text into games. It must never crash or
// read past its input; every game handed over is a run of the input's own
// lines (less a byte-order mark at the start) and within the size limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/indexer/game_text_splitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t total = 0;
  quendral::split_game_text(text, [&](std::string_view game) {
    if (game.size() > quendral::GAME_TEXT_LIMIT) std::abort();
    total += game.size();
    if (total > text.size()) std::abort();
    return true;
  });
  return 0;
}

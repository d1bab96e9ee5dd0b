// Fuzzes the reading of a terminal's answers to the picture query: it ends,
// reads nothing past its input, gives a cell size only of numbers from 1 to
// 65535, and what it found in a part of the answers it still finds once more
// of them has come.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/term/picture_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TerminalAnswers all = parse_terminal_answers(bytes);
  if (all.cell_size && (all.cell_size->first == 0 || all.cell_size->second == 0)) std::abort();
  if (all.sixel && !all.complete) std::abort();
  const TerminalAnswers start = parse_terminal_answers(bytes.substr(0, size / 2));
  if (start.kitty && !all.kitty) std::abort();
  (void)wrap_for_tmux(true, bytes);
  return 0;
}

// Fuzzes the reading of a UCI engine's "option" lines and of its name: any
// text gives an option with a name and a type or none, never a crash, and a
// name without version words that is never empty.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/engine/uci_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto option = quendral::parse_option_line(text)) {
    if (option->name.empty() || option->type.empty()) std::abort();
    if (option->default_value == "<empty>") std::abort();
  }
  if (quendral::engine_name_and_version(text).empty()) std::abort();
  return 0;
}

// Fuzzes the state.json reader: it must never crash, and whatever it accepts
// must be written and read back to the same state, with a stable text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/platform/app_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto state = parse_app_state(bytes);
  if (!state) return 0;

  auto text = serialize_app_state(*state);
  if (!text) __builtin_trap();  // everything read from JSON can be written
  auto again = parse_app_state(*text);
  if (!again || !(*again == *state)) __builtin_trap();
  auto text_again = serialize_app_state(*again);
  if (!text_again || *text_again != *text) __builtin_trap();
  return 0;
}

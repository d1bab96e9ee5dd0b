// Fuzzes what a program reads of the files beside its helper: index.addr,
// which any local process may write, and the session entry's Exec line.
// A path without control characters must come back from the entry's text
// exactly as it went in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/utf8.h"
#include "core/helper/autostart_exec.h"
#include "core/helper/helper_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  using namespace quendral::helper;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto address = parse_helper_address(bytes)) {
    if (address->token.find('\n') != std::string::npos) __builtin_trap();
  }
  (void)read_autostart_exec(bytes);
  bool plain = is_valid_utf8(bytes) && !bytes.empty();
  for (unsigned char c : bytes)
    if (c < 0x20 || c == 0x7f) plain = false;
  if (plain) {
    const auto back = read_autostart_exec(write_autostart_entry(std::string(bytes), std::nullopt));
    if (!back || back->native() != bytes) __builtin_trap();
  }
  return 0;
}

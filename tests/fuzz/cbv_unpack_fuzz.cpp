// Fuzzes the unpacking of a ChessBase archive's blocks over any bytes: the
// first two bytes state the member's unpacked size, the third picks stored,
// LZ, Huffman or both, the rest is the payload. Never a crash, and the
// output never grows beyond the stated size without the unpacker refusing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/chess/cbv_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral::chess;
  if (size < 3) return 0;
  const std::string_view payload(reinterpret_cast<const char*>(data) + 3, size - 3);
  CbvOutput out;
  out.size = static_cast<std::uint64_t>(data[0]) << 8 | data[1];
  const int mode = data[2] % 4;
  std::string decoded(payload);
  if (mode >= 2) {
    auto huffman = cbv_huffman_decode(payload);
    if (!huffman) return 0;
    const std::uint32_t stated = payload.size() >= 2 ? static_cast<std::uint8_t>(payload[0]) << 8 |
                                                           static_cast<std::uint8_t>(payload[1])
                                                     : 0;
    if (huffman->size() > stated) std::abort();
    decoded = std::move(*huffman);
  }
  if (mode == 1 || mode == 3) {
    if (!cbv_lz_decode(decoded, out)) return 0;
  } else {
    out.buffer.append(decoded);
  }
  if (!cbv_flush_output(out)) return 0;
  if (out.written + out.buffer.size() > out.size) std::abort();
  return 0;
}

// Fuzzes the checksum-list reader: it must read any text without crashing;
// every entry holds a digest of lower-case hex digits and a name; and an
// entry written again as a list line reads back as itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/utf8.h"
#include "core/fs/checksum_list.h"

namespace {

bool lower_hex(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  if (size == 0) return 0;
  // The first byte picks the list's name, which decides what 64 digits
  // mean and what a bare digest names.
  static const char* const kLists[] = {"/d/SHA256SUMS", "/d/B3SUMS-2", "/d/x.iso.sha256", "/d/photos.b3", "/d/.b3",
                                       "/d/..", "", "/d/sums.txt"};
  const char* list = kLists[data[0] % (sizeof kLists / sizeof kLists[0])];
  const std::string_view raw(reinterpret_cast<const char*>(data) + 1, size - 1);

  for (const std::string& text : {std::string(raw), to_valid_utf8(raw)}) {
    for (const SumsEntry& e : parse_checksum_list(text, list)) {
      if (!lower_hex(e.digest) || e.name.empty()) __builtin_trap();
      if (e.digest.size() != 64 && e.digest.size() != 128) continue;  // BSD lines keep any length
      const auto again = parse_checksum_list(format_sums_line(e.digest, e.name), list);
      if (again.size() != 1 || again[0].digest != e.digest || again[0].name != e.name) __builtin_trap();
    }
  }
  return 0;
}

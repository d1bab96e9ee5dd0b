// What container runtimes and tools print, read by the program: the
// "system df" JSON of disk use, a pull's progress split into lines as it
// arrives in pieces, and the version found in a "--version" line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/tools/tool_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)quendral::images_disk_use_from_json(text);

  // The same bytes fed in two pieces give the same lines as fed whole.
  quendral::PullLines whole;
  quendral::PullLines split;
  auto all = whole.feed(text);
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  auto first = split.feed(text.substr(0, cut));
  auto second = split.feed(text.substr(cut));
  first.insert(first.end(), second.begin(), second.end());
  // A character cut in two by the pieces reads as replacement characters,
  // so only inputs without bytes above ASCII must agree.
  bool ascii = true;
  for (std::size_t i = 0; i < size; ++i) ascii = ascii && data[i] < 0x80;
  if (ascii && first != all) __builtin_trap();
  for (const auto& line : all)
    if (line.empty()) __builtin_trap();

  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (auto version = quendral::version_token(line)) {
      if (version->empty() || (*version)[0] < '0' || (*version)[0] > '9' ||
          version->find('.') == std::string::npos)
        __builtin_trap();
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return 0;
}

// Fuzzes the search for a diagram inside a draw.io file and the reading of
// its pages: any bytes end, and give valid UTF-8 of at most 32 MiB. The
// first byte chooses the kind of file the bytes are read as.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/utf8.h"
#include "core/tools/drawio_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  if (size < 1) return 0;
  static constexpr std::string_view kNames[] = {"a.drawio.png", "a.drawio.svg", "a.drawio"};
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto diagram = drawio_diagram_text(kNames[data[0] % 3], bytes);
  if (diagram) {
    if (diagram->size() > kDiagramReadCap * 3 || !is_valid_utf8(*diagram)) std::abort();
    for (const Message& page : drawio_pages(*diagram))
      if (page.is_as_is() && !is_valid_utf8(page.args.front().value)) std::abort();
  }
  if (!is_valid_utf8(percent_decode_lossy(bytes))) std::abort();
  return 0;
}

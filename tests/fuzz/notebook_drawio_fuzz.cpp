// Fuzzes the notebook and draw.io readers: any bytes end and give at most
// 4 MiB of valid UTF-8. The first byte chooses the reader.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/utf8.h"
#include "core/extract/drawio_text.h"
#include "core/extract/notebook_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  if (size < 1) return 0;
  const std::string text = to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  std::string out;
  if (data[0] & 1) {
    notebook_text(text, {&out, 4194304, NotebookMode::Document});
  } else {
    std::uint64_t budget = DIAGRAM_INFLATE_BUDGET;
    drawio_text(text, out, &budget);
  }
  if (out.size() > 4194304) std::abort();
  if (!is_valid_utf8(out)) std::abort();
  return 0;
}

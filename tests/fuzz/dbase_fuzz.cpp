// Fuzzes the dBASE table reader over tables made from the input: it ends,
// its text is valid UTF-8 and stops within a record of 4 MiB, and every
// field text of a value cut from the input is valid UTF-8 too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/utf8.h"
#include "core/extract/dbase_table.h"
#include "tests/fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size >= 2) {
    const auto page = dbf_code_page_for_driver(static_cast<std::uint8_t>(bytes[0]));
    if (!is_valid_utf8(dbf_field_text(page.second, bytes[1], bytes.substr(2), "(memo)"))) std::abort();
  }

  const MemoryFile file(data, size);
  if (!file.ok()) return 0;
  const auto text = extract_dbase_text(file.path(), "(memo)");
  if (text && (!is_valid_utf8(*text) || text->size() > 4194304 + 65536 * 4)) std::abort();
  return 0;
}

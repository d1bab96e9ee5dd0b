// Fuzzes the Parquet reader: the input is a whole file (its footer found
// from its end) whose metadata, pages and rows are read from memory. It
// ends without a fault, and every row's texts are valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/base/utf8.h"
#include "core/data/parquet_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  if (size < 12 || file.substr(size - 4) != "PAR1") return 0;
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(file[size - 8 + static_cast<std::size_t>(i)]);
  if (length > size - 12) return 0;
  Result<ParquetMetadata> meta = parse_parquet_footer(file.substr(size - 8 - length, length));
  if (!meta) return 0;
  const ParquetSource source{size, [file](std::uint64_t offset, std::size_t n, char* out) {
                               if (offset > file.size() || n > file.size() - offset) return false;
                               file.copy(out, n, offset);
                               return true;
                             }};
  auto rows = parquet_rows_from(source, *meta, 20);
  if (!rows) return 0;
  for (const auto& row : *rows)
    for (const std::string& cell : row)
      if (!is_valid_utf8(cell)) std::abort();
  return 0;
}

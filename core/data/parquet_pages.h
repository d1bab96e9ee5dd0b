#pragma once
// The inside of the Parquet reader: the bytes a file gives, the values of a
// column's pages with their repetition and definition levels, and the rows
// assembled from them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/data/parquet_reader.h"

namespace quendral {

// A file's bytes: its size and a read of `size` bytes at `offset` into
// `out`, which has room for them.
struct ParquetSource {
  std::uint64_t size = 0;
  std::function<bool(std::uint64_t offset, std::size_t size, char* out)> read;
};

struct ParquetValue {
  enum class Kind : std::uint8_t { Bool, Int32, Int64, Int96, Float, Double, Bytes };
  Kind kind = Kind::Int64;
  std::int64_t integer = 0;  // Bool, Int32, Int64; an Int96's nanoseconds of the day
  std::int64_t day = 0;      // Int96: the Julian day
  double real = 0;
  std::string bytes;
};

// One level pair of a column: the value's index, or -1 for a null or an
// empty list.
struct ParquetLevel {
  std::int32_t repetition = 0;
  std::int32_t definition = 0;
  std::int64_t value = -1;
};

struct ParquetColumnData {
  std::vector<ParquetLevel> levels;
  std::vector<ParquetValue> values;
};

// The levels and values of one column chunk, read page by page until more
// than `rows` rows have begun or the chunk ends.
Result<ParquetColumnData> read_parquet_column(const ParquetSource& source, const ParquetSchemaNode& leaf,
                                              const ParquetColumnChunk& chunk, std::int32_t max_definition,
                                              std::int32_t max_repetition, std::size_t rows);

// Up to `limit` rows, each its top-level values as text.
Result<std::vector<std::vector<std::string>>> parquet_rows_from(const ParquetSource& source,
                                                                const ParquetMetadata& meta, std::size_t limit);

}  // namespace quendral

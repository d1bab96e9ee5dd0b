#pragma once
// Our own reader of Parquet files, as far as a preview needs: the footer's
// metadata (the schema, its leaf columns and the row count) and the first
// rows, assembled from the first pages of each column. Pages v1 and v2,
// dictionaries, the PLAIN, RLE, DELTA and BYTE_STREAM_SPLIT encodings and
// the usual logical types are read; every length, count and offset of the
// file is checked before it is followed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace quendral {

struct ParquetSchemaNode {
  std::string name;
  std::int32_t type = -1;        // the physical type; -1 for a group
  std::int32_t type_length = 0;  // of FIXED_LEN_BYTE_ARRAY
  std::int32_t repetition = 0;   // 0 required, 1 optional, 2 repeated
  std::int32_t converted = -1;   // the converted type, -1 for none
  std::int32_t scale = 0;
  std::int32_t precision = 0;
  std::string logical;           // the logical type's kind ("STRING", "DATE", "TIMESTAMP" …), empty for none
  std::int32_t time_unit = 0;    // of TIME and TIMESTAMP: 0 millis, 1 micros, 2 nanos
  std::vector<std::size_t> children;  // indexes into the schema
};

struct ParquetColumnChunk {
  std::int32_t codec = 0;
  std::int64_t values = 0;
  std::int64_t data_page_offset = -1;
  std::int64_t dictionary_page_offset = -1;
  std::int64_t compressed_size = 0;
};

struct ParquetMetadata {
  std::vector<ParquetSchemaNode> schema;  // [0] is the root
  std::vector<std::size_t> leaves;        // the leaf columns in schema order
  std::vector<std::string> leaf_paths;    // "a.b.c"
  std::int64_t rows = 0;
  // Per row group, its row count and a chunk per leaf column.
  std::vector<std::pair<std::int64_t, std::vector<ParquetColumnChunk>>> row_groups;
};

// The physical type's name ("INT64", "BYTE_ARRAY").
std::string parquet_type_name(std::int32_t type);

// The footer's metadata of the file at `path` (a regular file only).
Result<ParquetMetadata> read_parquet_metadata(const std::filesystem::path& path);
// The same from the file's bytes in memory.
Result<ParquetMetadata> parse_parquet_footer(std::string_view file);

// Up to `limit` rows from the file's start, each the text of its top-level
// values (a string as it stands; numbers, dates, lists, maps and groups as
// their display).
Result<std::vector<std::vector<std::string>>> read_parquet_rows(const std::filesystem::path& path,
                                                                const ParquetMetadata& meta, std::size_t limit);

}  // namespace quendral

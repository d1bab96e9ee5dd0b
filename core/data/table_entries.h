#pragma once
// The tables and views of one previewed file, and their text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/table_preview.h"

namespace quendral {

inline constexpr std::size_t kPreviewRows = 20;

struct TablePreviewEntry {
  std::optional<std::int64_t> row_count;
  std::string name;
  std::string kind;  // "table" or "view"
  std::string sql;   // the statement that made it, or a dBASE field list
  std::vector<std::vector<std::string>> rows;  // the column names, then up to 20 rows
};

// Each entry: its heading with its count, its statement, and its grid when
// it has rows besides the column names.
std::string table_entries_text(const std::vector<TablePreviewEntry>& entries, const PreviewTextRenderer& render);

// The SQLite database's tables (by name), then its views.
Result<std::string> sqlite_table_preview(const std::filesystem::path& path, const PreviewTextRenderer& render);
// The dBASE table's fields and first live records.
Result<std::string> dbase_table_preview(const std::filesystem::path& path, const PreviewTextRenderer& render);
// The Parquet file's schema and first rows.
Result<std::string> parquet_table_preview(const std::filesystem::path& path, const PreviewTextRenderer& render);

}  // namespace quendral

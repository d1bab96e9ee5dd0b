#pragma once
// F3 on a table file (an SQLite database, a Parquet file, a dBASE table)
// shows the tables inside as text instead of the file's bytes: each table
// and view with its count, its statement or field list, and a grid of its
// first 20 rows, cells cut to 60 characters. The file is only read: an
// SQLite database is opened immutable when no journal lies beside it, so
// nothing is written next to it. A pipe or device named like a table is
// refused without waiting on it.
//
// The reading may take seconds (SQLite work stops after 2.5 s): call
// `peek_table_file` on a job's thread.

#include <filesystem>
#include <functional>
#include <string>

#include "core/base/message.h"
#include "core/base/result.h"

namespace quendral {

// Renders the catalog texts the preview holds ("{n} rows", "Column" …).
using PreviewTextRenderer = std::function<std::string(const Message&)>;

// Whether the name's extension, lowercased, is db, pq, db3, dbf, sqlite,
// sqlite3 or parquet.
bool is_table_file(const std::filesystem::path& path);

// "Parquet", "dBase" or "SQLite" by the extension.
std::string table_format_name(const std::filesystem::path& path);

// The preview's text, or why there is none (the library's or the reader's
// own words, or "dbf.not_a_table").
Result<std::string> build_table_preview(const std::filesystem::path& path, const PreviewTextRenderer& render);

// The preview written into the process's "peek" folder, emptied first (not
// waited onto the disk: it is read at once and made again on the next F3); the
// written file's path.
Result<std::filesystem::path> peek_table_file(const std::filesystem::path& path, const PreviewTextRenderer& render);

}  // namespace quendral

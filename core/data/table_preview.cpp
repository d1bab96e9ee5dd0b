/*
 * Builds the text preview of a table file and stores it as a file of its own. The lowercased
 * extension picks the reader: Parquet, dBASE, or SQLite for everything else. The dBASE reader is
 * here and fills one TablePreviewEntry, which table_entries_text turns into a heading, a field
 * list and a grid. peek_table_file runs the whole path and writes the result as a .txt file.
 */
#include "core/data/table_preview.h"

#include <algorithm>
#include <utility>

#include "core/base/utf8.h"
#include "core/data/table_entries.h"
#include "core/data/text_table.h"
#include "core/extract/dbase_table.h"
#include "core/platform/atomic_write.h"
#include "core/platform/capped_reader.h"
#include "core/platform/program_folders.h"
#include "core/platform/work_file_name.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The text after the last "." of the name, when that "." does not begin it.
std::string extension_of(const fs::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters stay as they are.
std::string lowercase_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool is_parquet_extension(const std::string& lower) { return lower == "pq" || lower == "parquet"; }

// "NAME C(300), PRICE N(10,2)".
std::string dbase_field_list(const DbfTable& table) {
  std::string out;
  for (const DbfField& field : table.fields) {
    if (!out.empty()) out += ", ";
    out += field.name + " " + std::string(1, field.type) + "(" + std::to_string(field.length);
    if ((field.type == 'F' || field.type == 'N') && field.decimals != 0) out += "," + std::to_string(field.decimals);
    out += ")";
  }
  return out;
}

}  // namespace

bool is_table_file(const fs::path& path) {
  static constexpr const char* kExtensions[] = {"db", "pq", "db3", "dbf", "sqlite", "sqlite3", "parquet"};
  const std::string ext = lowercase_ascii(extension_of(path));
  return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

// Falls back to "SQLite" for any other extension, even one that is_table_file refuses.
std::string table_format_name(const fs::path& path) {
  const std::string ext = lowercase_ascii(extension_of(path));
  if (is_parquet_extension(ext)) return "Parquet";
  if (ext == "dbf") return "dBase";
  return "SQLite";
}

std::string table_entries_text(const std::vector<TablePreviewEntry>& entries, const PreviewTextRenderer& render) {
  std::string out;
  for (const TablePreviewEntry& entry : entries) {
    out += entry.kind == "view" ? render(Message("preview.view", {{"name", entry.name}})) : entry.name;
    out += ' ';
    // The plural form is chosen by an unsigned number, so a negative count is raised to 0 for the
    // choice while the text shows the count itself.
    if (entry.row_count)
      out += "\u00B7 " + render(Message::plural("preview.rows", static_cast<std::uint64_t>(std::max<std::int64_t>(
                                                                   *entry.row_count, 0)),
                                                {{"n", std::to_string(*entry.row_count)}}));
    out += '\n';
    out += entry.sql;
    out += "\n\n";
    // The first row holds the column names, so one row alone means there is no data to draw.
    if (entry.rows.size() > 1) {
      out += draw_text_table(entry.rows);
      out += '\n';
    }
  }
  return out;
}

Result<std::string> dbase_table_preview(const fs::path& path, const PreviewTextRenderer& render) {
  std::optional<DbfTable> table = open_dbf(path.string());
  if (!table) return Error::message("dbf.not_a_table");
  TablePreviewEntry entry;
  // Includes the records marked as deleted, which the grid below leaves out.
  entry.row_count = static_cast<std::int64_t>(table->record_count);
  const std::string file_name = to_valid_utf8(path.filename().native());
  const std::size_t dot = file_name.rfind('.');
  // "prices.dbf" becomes "prices"; a name whose only dot comes first is kept whole.
  entry.name = dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
  entry.kind = "table";
  entry.sql = dbase_field_list(*table);
  std::vector<std::string>& names = entry.rows.emplace_back();
  for (const DbfField& field : table->fields) names.push_back(cell_text(field.name));
  // A record length of 0 would leave no byte for the mark that record[0] reads.
  if (table->record_length != 0) {
    const std::string memo = render(Message("dbf.memo"));
    // The reader is held to the bytes of the records, and the product saturates rather than
    // wrapping round to a small limit.
    CappedReader reader(table->file, table->header_length,
                        saturating_product(table->record_count, table->record_length));
    std::string record(table->record_length, '\0');
    // The names count as a row, so the loop ends at 1 + 20 rows. Deleted records add none and are
    // read past.
    while (entry.rows.size() <= kPreviewRows && capped_read_exact(reader, record)) {
      if (record[0] == '*') continue;
      std::vector<std::string>& row = entry.rows.emplace_back();
      // Byte 0 is the deletion mark and the fields follow it without gaps: with lengths 10 and 4
      // they begin at 1 and 11.
      std::size_t at = 1;
      for (const DbfField& field : table->fields) {
        // substr throws for a start past the end, so a field that begins beyond the record becomes
        // an empty cell instead.
        const std::string_view bytes = at < record.size() ? std::string_view(record).substr(at, field.length)
                                                          : std::string_view();
        at += field.length;
        row.push_back(cell_text(dbf_field_text(table->code_page, field.type, bytes, memo)));
      }
    }
  }
  return table_entries_text({entry}, render);
}

Result<std::string> build_table_preview(const fs::path& path, const PreviewTextRenderer& render) {
  const std::string ext = extension_of(path);
  if (is_parquet_extension(lowercase_ascii(ext))) return parquet_table_preview(path, render);
  if (lowercase_ascii(ext) == "dbf") return dbase_table_preview(path, render);
  return sqlite_table_preview(path, render);
}

Result<fs::path> peek_table_file(const fs::path& path, const PreviewTextRenderer& render) {
  // The text is made before the folder is emptied, so a file that cannot be read leaves the last
  // preview in place.
  Result<std::string> text = build_table_preview(path, render);
  if (!text) return std::move(text).error();
  Result<fs::path> folder = process_cache_dir("peek", true);
  if (!folder) return std::move(folder).error();
  const fs::path target = *folder / work_file_name(to_valid_utf8(path.filename().native()), ".txt");
  if (Status done = write_file_atomically(target, *text, false, Flush::NotNeeded); !done) return std::move(done).error();
  return target;
}

}  // namespace quendral

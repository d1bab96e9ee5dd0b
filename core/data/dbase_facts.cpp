/*
 * Turns the header facts of a dBASE table into label and value rows, taking them from the opened
 * table rather than from a scan of its records.
 */
#include "core/data/dbase_facts.h"

#include "core/data/table_preview.h"
#include "core/extract/dbase_table.h"

namespace quendral {

std::optional<std::vector<FactRow>> dbase_fact_rows(const std::filesystem::path& path) {
  // The format is settled before open_dbf, so other table formats are not opened here.
  if (!is_table_file(path) || table_format_name(path) != "dBase") return std::nullopt;
  std::optional<DbfTable> table = open_dbf(path.string());
  if (!table) return std::nullopt;
  return std::vector<FactRow>{
      {Message("facts.format"), Message::as_is("dBase")},
      {Message("preview.db_rows"), Message::as_is(std::to_string(table->record_count))},
      {Message("facts.fields"), Message::as_is(std::to_string(table->fields.size()))},
      {Message("facts.code_page"), Message::as_is(table->code_page_name)},
      {Message("facts.updated"), Message::as_is(table->updated)},
  };
}

}  // namespace quendral

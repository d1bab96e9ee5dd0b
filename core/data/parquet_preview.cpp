// The Parquet road of the table preview: the file line with its row count,
// the schema grid, and a grid of the first rows (or why they cannot be
// read). Only the footer and the first pages of each column are read.

#include "core/base/utf8.h"
#include "core/data/parquet_reader.h"
#include "core/data/table_entries.h"
#include "core/data/text_table.h"
#include "core/base/error.h"

namespace quendral {

Result<std::string> parquet_table_preview(const std::filesystem::path& path, const PreviewTextRenderer& render) {
  Result<ParquetMetadata> meta = read_parquet_metadata(path);
  if (!meta) return std::move(meta).error();
  const std::int64_t rows = std::max<std::int64_t>(meta->rows, 0);
  std::string out = to_valid_utf8(path.filename().native()) + ": " +
                    render(Message::plural("preview.rows", static_cast<std::uint64_t>(rows), {{"n", std::to_string(rows)}})) +
                    "\n\n";
  std::vector<std::vector<std::string>> schema{{render(Message("preview.column")), render(Message("preview.type"))}};
  std::vector<std::string> header;
  for (std::size_t i = 0; i < meta->leaves.size(); ++i) {
    schema.push_back({cell_text(meta->leaf_paths[i]), parquet_type_name(meta->schema[meta->leaves[i]].type)});
    header.push_back(cell_text(meta->leaf_paths[i]));
  }
  out += draw_text_table(schema);
  out += '\n';
  Result<std::vector<std::vector<std::string>>> sample = read_parquet_rows(path, *meta, kPreviewRows);
  if (!sample) {
    std::string said = render(Message("preview.reader_said", {error_arg("error", sample.error())}));
    if (said.find("zstd") != std::string::npos) said = render(Message("preview.parquet_zstd"));
    return out + said + "\n";
  }
  std::vector<std::vector<std::string>> grid{std::move(header)};
  for (std::vector<std::string>& row : *sample) {
    for (std::string& cell : row) cell = cell_text(cell);
    grid.push_back(std::move(row));
  }
  return out + draw_text_table(grid);
}

}  // namespace quendral

#pragma once
// The decoders behind the PDF stream filters other than Flate: LZW (with
// EarlyChange), ASCII85, and the PNG predictors applied after a filter.
// Each gives the decoded bytes, or none when the data is broken.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral::pdf {

// `early_change` is the DecodeParms entry of that name (1 unless given).
std::optional<std::string> lzw_decode(std::string_view data, bool early_change);
std::optional<std::string> ascii85_decode(std::string_view data);

// Rows of one filter-type byte and `row_bytes` bytes, filtered with the PNG
// filters None, Sub, Up, Average and Paeth (`pixel_bytes` apart); the type
// bytes are dropped. None for a type above 4 or a short last row.
std::optional<std::string> png_unpredict(std::string_view data, std::size_t row_bytes, std::size_t pixel_bytes);

}  // namespace quendral::pdf

#pragma once
// The cells and the grid of a table shown as plain text: a cell holds no
// control character and at most 60 characters; the grid pads each column
// to its widest cell, with a rule under the first row.

#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// Characters below U+0020 and from U+007F to U+009F become spaces; a text
// of more than 60 characters keeps its first 59 and "…".
std::string cell_text(std::string_view text);

// The rows joined by " │ ", each cell padded to its column's width (counted
// in characters), trailing white space removed; after the first row a rule
// of "─" joined by "─┼─". The first row gives the number of columns; extra
// cells are dropped. No rows: empty text.
std::string draw_text_table(const std::vector<std::vector<std::string>>& rows);

}  // namespace quendral

#pragma once
// What a number cell of a workbook shows. A number format is reduced to
// one of four kinds when the workbook's styles are read; the cell's text is
// then made from its value and that kind alone (separators, colours,
// currency symbols and decimals of the format are not applied).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/extract/shared_string_table.h"

namespace quendral {

enum class FormatKind : std::uint8_t { number = 0, percent = 1, date = 2, duration = 3 };

// The formats a workbook defines itself: format id to kind; a later
// definition of an id replaces an earlier one.
struct CustomFormats {
  static constexpr std::size_t kMost = 65536;
  std::unordered_map<std::uint32_t, FormatKind> kinds;
  // Adds or replaces while fewer than kMost are held.
  void add(std::uint32_t id, FormatKind kind) {
    if (kinds.size() < kMost) kinds[id] = kind;
  }
};

// What cell formatting needs of one workbook.
struct CellFormats {
  SharedStringTable shared_strings;
  std::vector<FormatKind> xf_kinds;  // one per cell format record
  bool date1904 = false;
};

// The kind of a format: by its code when it has one, else by the built-in
// id (9 and 10 percent; 14-22, 27-36, 45-47, 50-58 date).
FormatKind classify_number_format(std::uint32_t id, std::optional<std::string_view> code);

// One kind per cell format record, from its format id: the custom kind of
// the id, else the built-in one.
std::vector<FormatKind> build_xf_kinds(const CustomFormats& custom, const std::vector<std::uint32_t>& format_ids);

// The text of number `x` in a cell whose format record is `xf_index`.
std::string format_cell_number(const CellFormats& formats, std::uint64_t xf_index, double x);
// The same, written over `out` (whose storage is kept for the next cell).
void format_cell_number_into(std::string& out, const CellFormats& formats, std::uint64_t xf_index, double x);

// A number as a cell shows it in the General format: rounded to 15
// significant digits, then the shortest form that reads back; exponent form
// below 1e-9 and from 1e15 on. Not-a-number and infinities give "".
std::string number_text(double x);
// The same, appended to `out`.
void append_number_text(std::string& out, double x);
// What append_number_text appends for the double nearest to `decimal` (an
// optional "-", digits and at most one point), made from the digits
// without reading the double; false, with nothing appended, for any other
// text and for one too near a midpoint of the rounding to tell.
bool append_decimal_number_text(std::string& out, std::string_view decimal);
// The same for a percent cell: what format_cell_number gives a percent
// format for that double.
bool append_decimal_percent_text(std::string& out, std::string_view decimal);

}  // namespace quendral

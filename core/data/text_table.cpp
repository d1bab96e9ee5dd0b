/*
 * Cleans and shortens single cells and lays rows of them out as a grid of plain text.
 * draw_text_table does not clean what it is given, so cells should pass through cell_text first,
 * or a line break in one would tear the grid.
 */
#include "core/data/text_table.h"

#include <algorithm>

#include "core/base/utf8.h"

namespace quendral {
namespace {

constexpr std::size_t kCellCharacters = 60;

std::size_t characters_in(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

std::string cell_text(std::string_view text) {
  const std::string valid = to_valid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  std::size_t characters = 0;
  std::size_t cut_at = std::string::npos;  // where the 60th character begins
  for (std::size_t at = 0; at < valid.size();) {
    const Utf8Sequence seq = decode_utf8_at(valid, at);
    // Moves on by at least one byte, so that the loop ends.
    const std::size_t len = seq.length == 0 ? 1 : seq.length;
    // Measured in out, not in valid: a control character such as U+0085 takes two bytes there but
    // becomes one space here.
    if (characters == kCellCharacters - 1) cut_at = out.size();
    const char32_t c = seq.code_point;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      out.push_back(' ');
    else
      out.append(valid, at, len);
    ++characters;
    at += len;
  }
  // 60 characters pass whole; 61 are cut to 59, and the ellipsis makes 60 again.
  if (characters <= kCellCharacters) return out;
  out.resize(cut_at);
  out += "\u2026";
  return out;
}

std::string draw_text_table(const std::vector<std::vector<std::string>>& rows) {
  if (rows.empty()) return {};
  const std::size_t columns = rows.front().size();
  std::vector<std::size_t> widths(columns, 0);
  for (const auto& row : rows)
    for (std::size_t i = 0; i < std::min(columns, row.size()); ++i)
      widths[i] = std::max(widths[i], characters_in(row[i]));
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    std::string line;
    for (std::size_t i = 0; i < std::min(columns, row.size()); ++i) {
      if (i > 0) line += " \u2502 ";
      line += row[i];
      // Cannot go below zero, as widths[i] is the maximum over these same cells.
      line.append(widths[i] - characters_in(row[i]), ' ');
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    out += line;
    out += '\n';
    if (r == 0) {
      // For widths 2 and 4 the rule has 2 + 3 + 4 characters, as long as a full row, with the
      // cross under the bar.
      for (std::size_t i = 0; i < columns; ++i) {
        if (i > 0) out += "\u2500\u253C\u2500";
        for (std::size_t k = 0; k < widths[i]; ++k) out += "\u2500";
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace quendral

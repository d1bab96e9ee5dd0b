#pragma once
// Source code cut along its own units for search by meaning: lines scanned
// for bracket depth and indentation (comments and strings kept out), the
// lines where a unit starts at the outermost level, and pieces of at most
// 1,200 bytes where the code allows, each with the labels of the units
// around it («class Reader › def parse»). Pure functions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/code/code_file.h"

namespace quendral {

struct CodeLine {
  std::string_view text;  // into the scanned text, without its line end
  std::uint64_t indent = 0;
  std::int32_t depth = 0;
};

struct CodePiece {
  std::size_t first_line = 0;
  std::size_t end_line = 0;  // one past the last
  std::string context;
  bool operator==(const CodePiece&) const = default;
};

inline constexpr std::string_view kContextMark = " \xE2\x80\xBA ";

// The bytes of lines from .. to, a newline counted after each.
std::size_t code_range_size(const std::vector<CodeLine>& lines, std::size_t from, std::size_t to);

std::vector<CodeLine> scan_code_lines(std::string_view text, const CommentStyle& style);
bool is_comment_line(std::string_view line);
bool is_continuation_line(std::string_view line);
std::vector<std::size_t> find_unit_starts(const std::vector<CodeLine>& lines, std::size_t start, std::size_t end,
                                          std::int32_t depth, std::uint64_t indent);
void split_lines_by_size(const std::vector<CodeLine>& lines, std::size_t start, std::size_t end,
                         const std::string& context, std::vector<CodePiece>& out);
// Pieces covering lines start .. end in order, every line in one piece.
void split_code_into_passages(const std::vector<CodeLine>& lines, std::size_t start, std::size_t end,
                              const std::string& context, std::vector<CodePiece>& out);

}  // namespace quendral

#pragma once
// The rows of a text compare that a frame shows, built from the hunks and
// row tables alone: only the visible rows, their lines read back by their
// offsets (from the file, or from memory) and decoded, with the ranges
// that changed inside a changed line. A compare may have ten million lines
// a side, so nothing here grows with the size of the files.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/compare/compare_changes.h"

namespace quendral {

// A line shows at most this many bytes of its text.
inline constexpr std::size_t kShownLineBytes = 65'536;
inline constexpr std::chrono::milliseconds kCharacterDiffLimit{50};

enum class RowKind : std::uint8_t { Same = 0, Changed = 1, LeftOnly = 2, RightOnly = 3, Copied = 4 };

// [begin, end) byte ranges of a text.
using ByteRanges = std::vector<std::pair<std::size_t, std::size_t>>;

struct RowLine {
  std::uint64_t number = 0;  // from 1, as the side will be after saving
  std::string text;          // decoded, without its line end
  ByteRanges marks;          // what changed
};

struct CompareRow {
  RowKind kind = RowKind::Same;
  std::optional<RowLine> left, right;
};

// The texts of lines [from, to) of a side (to cut to its line count): each
// without one LF and then one CR, at most 65,536 bytes, decoded as the side
// is. A file that cannot be read gives empty lines.
std::vector<std::string> side_lines(const CompareSide& side, std::uint64_t from, std::uint64_t to);

// The ranges of each text that a character diff does not find in the
// other, within `limit`; past it, the coarser answer: everything between
// the common start and the common end.
std::pair<ByteRanges, ByteRanges> character_diff(std::string_view left, std::string_view right,
                                                 std::chrono::milliseconds limit = kCharacterDiffLimit);

// Rows top .. top + height - 1 of `layout`. One under the other, a row
// holds its line on the side it shows (the right for RightOnly rows, the
// left otherwise).
std::vector<CompareRow> visible_rows(const TextCompare& text, CompareLayout layout, std::uint64_t top,
                                     std::uint64_t height);

}  // namespace quendral

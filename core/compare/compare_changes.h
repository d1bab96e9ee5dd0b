#pragma once
// Walking and moving the changes of a text compare: which change a row of
// the view lies in, the next or previous change, copying a change from one
// side into the other (the target's bytes are taken into memory first, so
// that a save builds it from what was compared) and undoing such copies.
// Callers hold the outcome slot's lock.

#include <cstdint>
#include <optional>

#include "core/base/error.h"
#include "core/compare/file_compare.h"

namespace quendral {

// The two layouts of a text compare; the value picks the row table.
enum class CompareLayout : std::uint8_t { SideBySide = 0, OneUnderTheOther = 1 };

const std::vector<std::uint64_t>& row_table(const TextCompare& text, CompareLayout layout);
// The rows of the layout: the last entry of its row table.
std::uint64_t text_row_count(const TextCompare& text, CompareLayout layout);
// The index of the hunk that holds `row` (the last hunk past the end);
// none when there are no hunks.
std::optional<std::size_t> hunk_index_at_row(const TextCompare& text, CompareLayout layout, std::uint64_t row);

struct HunkAtRow {
  bool uncopied_change = false;
  std::uint64_t number = 0;
};
HunkAtRow hunk_at_row(const TextCompare& text, CompareLayout layout, std::uint64_t row);

// The start row of the first uncopied change after `row` (or the last one
// before it, `backward`).
std::optional<std::uint64_t> find_change_row(const TextCompare& text, CompareLayout layout, std::uint64_t row,
                                             bool backward);

// Copies change `number` into the left side (`to_left`) or the right one.
// Errors: "compare.read_only" when there is no such uncopied change or the
// target cannot be changed; "compare.ask_changed_gui" when a side changed on
// the disk since it was read (the compare is left as it was).
std::optional<Error> copy_change(TextCompare& text, std::uint64_t number, bool to_left);

// Undoes the latest copy: the start row of its change in `layout`, or none
// when nothing is left to undo.
std::optional<std::uint64_t> undo_copy(TextCompare& text, CompareLayout layout);

}  // namespace quendral

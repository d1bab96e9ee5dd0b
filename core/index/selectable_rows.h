#pragma once
// Moving the selection through a list whose rows are not all selectable
// (the find dialog's hits with the rows between them): the selection only
// ever rests on a selectable row.

#include <cstddef>
#include <vector>

namespace quendral {

// From `current`, `step` selectable rows on (negative: back), stopping at
// the first and the last; from a row that is not selectable the count
// starts at the next selectable one (or the last). Step 0 snaps onto it.
// 0 when no row is selectable.
std::size_t step_selectable_row(const std::vector<bool>& selectable, std::size_t current, long step);

}  // namespace quendral

/*
 * Moves a list's selection by gathering the indices of the selectable rows and stepping within
 * that shorter list.
 */
#include "core/index/selectable_rows.h"

#include <algorithm>

namespace quendral {

std::size_t step_selectable_row(const std::vector<bool>& selectable, std::size_t current, long step) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < selectable.size(); ++i)
    if (selectable[i]) rows.push_back(i);
  if (rows.empty()) return 0;
  const auto at = std::lower_bound(rows.begin(), rows.end(), current);
  // With selectable rows 1, 4 and 6 and current 2, the search lands on 4, so step 1 gives 6.
  const long position = at == rows.end() ? static_cast<long>(rows.size()) - 1 : static_cast<long>(at - rows.begin());
  const long last = static_cast<long>(rows.size()) - 1;
  return rows[static_cast<std::size_t>(std::clamp(position + step, 0L, last))];
}

}  // namespace quendral

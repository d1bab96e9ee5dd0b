/*
 * Moves the cursor by `step` selectable rows, stopping at the first and the last, and gives 0 when
 * no row can be selected.
 */
#include "app/settings/settings_screen.h"

#include <algorithm>

namespace quendral {

std::size_t move_cursor(const std::vector<SettingsRow>& rows, std::size_t current, long step) {
  std::vector<std::size_t> selectable;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].selectable()) selectable.push_back(i);
  if (selectable.empty()) return 0;
  const long last = static_cast<long>(selectable.size()) - 1;
  long p = last;
  for (std::size_t k = 0; k < selectable.size(); ++k)
    if (selectable[k] >= current) {
      p = static_cast<long>(k);
      break;
    }
  long target = p + step;
  // From an unselectable row, p is already one step down: with 2 and 5 selectable, current 3 and
  // step +1, p is 1 and the target stays 1, row 5.
  if (step > 0 && selectable[static_cast<std::size_t>(p)] > current) target -= 1;
  target = std::clamp(target, 0L, last);
  return selectable[static_cast<std::size_t>(target)];
}

}  // namespace quendral

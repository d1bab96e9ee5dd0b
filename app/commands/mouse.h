#pragma once
// The mouse over the panels: a left press activates a panel and moves its
// cursor, a second press on the same cell within 400 ms opens the entry, a
// right press marks (or opens the action menu when `right_click` is
// "menu"), and the wheel moves the cursor by three rows.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/term/event.h"

namespace quendral {

struct App;
struct LastClick;

// Where a cell lies among the panels' listing areas as last drawn.
struct PanelHit {
  unsigned side = 0;                 // 0 left, 1 right
  std::optional<std::size_t> entry;  // the entry under the cell, when there is one
};
std::optional<PanelHit> panel_hit(const App& app, std::uint16_t column, std::uint16_t row);

// A press that follows `last` on the same cell in under 400 ms.
bool is_double_click(const std::optional<LastClick>& last, std::chrono::steady_clock::time_point now,
                     std::uint16_t column, std::uint16_t row);

// Applies one mouse event; `now` is the moment it arrived.
void handle_mouse_event(App& app, const term::MouseEvent& event, std::chrono::steady_clock::time_point now);

}  // namespace quendral

/*
 * Maps mouse events to panel changes and actions. An event goes first to an open modal screen,
 * which keeps it from the panels; otherwise its cell is looked up in the areas last drawn, and the
 * panel found there is scrolled, activated or marked. Double clicks are recognised through the
 * last left press on an entry, kept in the input state between events.
 */
#include "app/commands/panel_moves.h"
#include "app/commands/mouse.h"

#include <algorithm>
#include <cstddef>

#include "app/commands/dispatch.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"

namespace quendral {

namespace {

constexpr std::chrono::milliseconds kDoubleClick{400};
constexpr std::ptrdiff_t kWheelRows = 3;

bool inside(const term::Rect& r, std::uint16_t column, std::uint16_t row) {
  // The sum is made in a wider type and capped at 65535, so it can't wrap: start 65530 with width
  // 10 ends at 65535, not at 4. The end itself lies outside.
  auto end = [](std::uint16_t a, std::uint16_t b) { return std::min<unsigned>(65535u, unsigned(a) + unsigned(b)); };
  return column >= r.x && column < end(r.x, r.width) && row >= r.y && row < end(r.y, r.height);
}

void move_by(Panel& panel, long long delta) {
  if (panel.entries.empty()) return;
  // Signed arithmetic lets a step up from row 1 reach -2 before it is clamped to 0.
  long long last = static_cast<long long>(panel.entries.size()) - 1;
  panel.cursor = static_cast<std::size_t>(std::clamp(static_cast<long long>(panel.cursor) + delta, 0LL, last));
}

}  // namespace

std::optional<PanelHit> panel_hit(const App& app, std::uint16_t column, std::uint16_t row) {
  for (unsigned side = 0; side < 2; ++side) {
    const term::Rect& r = app.panels().areas[side];
    if (!inside(r, column, row)) continue;
    PanelHit hit{side, std::nullopt};
    const Panel& panel = app.panels()[side];
    // The entries start two rows below the area's top. With the top at 5 and first_shown 10, row 7
    // gives entry 10, and rows 5 and 6 give a negative offset and so no entry.
    long long offset = static_cast<long long>(row) - r.y - 2;
    if (offset >= 0 && static_cast<std::size_t>(offset) < panel.shown_rows) {
      std::size_t index = panel.first_shown + static_cast<std::size_t>(offset);
      if (index < panel.entries.size()) hit.entry = index;
    }
    return hit;
  }
  return std::nullopt;
}

bool is_double_click(const std::optional<LastClick>& last, std::chrono::steady_clock::time_point now,
                     std::uint16_t column, std::uint16_t row) {
  if (!last || last->column != column || last->row != row) return false;
  // A press stamped earlier than the last one never counts as its second.
  if (now < last->at) return false;
  return now - last->at < kDoubleClick;
}

void handle_mouse_event(App& app, const term::MouseEvent& event, std::chrono::steady_clock::time_point now) {
  app.input().hint_dirty = true;
  // In front of the panels only the wheel counts, and only for the views
  // that scroll (the viewer, the editor, the file compare): every other
  // mouse event, and every other screen, ignores it.
  if (std::optional<Modal>& modal = app.screens().modal) {
    if (event.kind == term::MouseKind::ScrollDown) (*modal)->wheel(kWheelRows);
    else if (event.kind == term::MouseKind::ScrollUp) (*modal)->wheel(-kWheelRows);
    return;
  }

  std::optional<PanelHit> hit = panel_hit(app, event.column, event.row);
  if (!hit) return;
  Panel& panel = app.panels()[hit->side];

  switch (event.kind) {
    // The wheel moves the cursor of the panel under the pointer, without making that panel active.
    case term::MouseKind::ScrollDown: move_by(panel, kWheelRows); return;
    case term::MouseKind::ScrollUp: move_by(panel, -kWheelRows); return;
    case term::MouseKind::Down: break;
    default: return;
  }

  if (event.button == term::MouseButton::Left) {
    // A press on a panel's empty part still activates it, but leaves its cursor alone.
    app.panels().active = hit->side;
    if (!hit->entry) return;
    panel.cursor = *hit->entry;
    if (is_double_click(app.input().last_click, now, event.column, event.row)) {
      // Forgetting the press makes a third quick one start a new pair instead of opening again.
      app.input().last_click.reset();
      run_action(app, Action::Open);
    } else {
      app.input().last_click = LastClick{now, event.column, event.row};
    }
  } else if (event.button == term::MouseButton::Right) {
    app.panels().active = hit->side;
    if (!hit->entry) return;
    if (app.looks().config.right_click_opens_menu()) {
      panel.cursor = *hit->entry;
      run_action(app, Action::ActionMenu);
    } else {
      // Marking by right press leaves the cursor where it was.
      toggle_mark(panel, *hit->entry);
    }
  }
}

}  // namespace quendral

#include "app/ui/frame.h"

#include "app/shell/app.h"
#include "app/term/layout.h"
#include "app/ui/command_row.h"
#include "app/ui/file_panel.h"
#include "app/ui/key_bar.h"
#include "app/ui/modal_draw.h"
#include "app/shell/place_summary.h"
#include "app/ui/safe_text.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"

namespace quendral {

void draw_screen(term::Frame& frame, App& app) {
  const term::Rect area = frame.area();
  const std::optional<std::string> status = status_text(app);
  const size_t command_rows = command_row_height(status, area.width);

  using term::Constraint;
  const std::vector<term::Rect> bands =
      term::split(area, term::Direction::Vertical,
                  {Constraint::min(0), Constraint::length(static_cast<uint32_t>(command_rows)), Constraint::length(1)});
  const std::vector<term::Rect> halves =
      term::split(bands[0], term::Direction::Horizontal, {Constraint::percentage(50), Constraint::percentage(50)});
  app.panels().areas = {halves[0], halves[1]};

  // Place summaries are kept only for the folders on show, so a panel that
  // comes back to a place sees it examined afresh.
  place_summary_cache(app).keep_only({app.panels()[0].path, app.panels()[1].path});

  term::Buffer& buffer = frame.buffer();
  // A full view wipes the frame first: drawing the panels behind it is work
  // no one sees, and a fifth of every frame of such a view.
  const std::optional<Modal>& slot = app.screens().modal;
  if (!slot || !(*slot)->covers_frame()) {
    draw_panel(buffer, app, 0, halves[0]);
    draw_panel(buffer, app, 1, halves[1]);
    draw_command_row(frame, app, bands[1], status);
    draw_key_bar(buffer, app.looks().key_map, app.looks().actions, app.looks().theme, bands[2]);
  }
  draw_modal(frame, app);

  make_frame_safe(buffer);
}

}  // namespace quendral

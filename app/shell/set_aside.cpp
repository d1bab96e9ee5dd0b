#include <utility>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/screens.h"

namespace quendral {

bool return_set_aside_screen(App& app) {
  Screens& screens = app.screens();
  // A delete runs as a job after its question closes: the screen waits for
  // its end, or it would come back to files that are still there.
  if (!screens.set_aside || screens.modal || !screens.pending.empty() || app.jobs().writing_running()) return false;
  SetAside back = std::move(*screens.set_aside);
  screens.set_aside.reset();
  if (back.on_return) back.on_return(back.screen);
  screens.modal.emplace(std::move(back.screen));
  return true;
}

void bring_back_screen(App& app, std::unique_ptr<Modal> back) {
  if (!back) return;
  std::optional<std::string>& status = app.input().status_line;
  if (status && (*back)->take_note(*status)) status.reset();
  app.screens().modal.emplace(std::move(*back));
}

}  // namespace quendral

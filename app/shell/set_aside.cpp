#include <utility>

#include "app/shell/app.h"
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

}  // namespace quendral

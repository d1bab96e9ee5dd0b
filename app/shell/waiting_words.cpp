/*
 * Moves a job's closing words from the status line into the single waiting place in Screens while
 * a front-keeping dialog stands, and back once the slot is empty.
 */
#include "app/shell/waiting_words.h"

#include <utility>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/screens.h"

namespace quendral {

void hold_job_end_words(App& app, const std::optional<std::string>& before) {
  Screens& screens = app.screens();
  if (!screens.modal || !(*screens.modal)->keeps_front()) return;
  std::optional<std::string>& status = app.input().status_line;
  if (!status || status->empty() || status == before) return;
  screens.waiting_words = std::move(*status);
  status.reset();
}

bool show_waiting_job_words(App& app) {
  Screens& screens = app.screens();
  if (screens.modal || !screens.waiting_words) return false;
  std::optional<std::string> words = std::move(screens.waiting_words);
  // A moved-from optional still counts as set, so without this reset the waiting place would look
  // filled again.
  screens.waiting_words.reset();
  std::optional<std::string>& status = app.input().status_line;
  if (status && !status->empty()) return false;
  status = std::move(words);
  return true;
}

}  // namespace quendral

/*
 * Fills the status line only while it is empty; otherwise line() is not called and the text stays.
 */
#include "app/commands/progress_line.h"

#include <optional>

#include "app/shell/app.h"
#include "app/shell/input_line.h"

namespace quendral {

bool put_back_progress_line(App& app, const std::function<std::string()>& line) {
  std::optional<std::string>& status = app.input().status_line;
  if (status) return false;
  status = line();
  return true;
}

}  // namespace quendral

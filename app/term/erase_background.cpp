#include "app/term/erase_background.h"

#include <cstdlib>

namespace quendral::term {

bool erase_fills_background(const char* term, const char* sty, const char* tmux) {
  const bool in_tmux = tmux != nullptr && *tmux != '\0';
  // A tmux started inside GNU screen still erases in its own way: the
  // program writes to tmux.
  if (in_tmux) return true;
  if (sty != nullptr && *sty != '\0') return false;
  const std::string_view name = term == nullptr ? std::string_view() : std::string_view(term);
  // "screen…" without tmux around the program is GNU screen (or a terminal
  // that says it is), and "dumb" erases nothing in colour.
  return !name.starts_with("screen") && name != "dumb";
}

bool erase_fills_background() {
  return erase_fills_background(std::getenv("TERM"), std::getenv("STY"), std::getenv("TMUX"));
}

}  // namespace quendral::term

/*
 * Reads a boolean only from exact lowercase text; "True" or "1" gives none.
 */
#include "core/games/engine_options.h"

namespace quendral {

std::optional<bool> parse_check_value(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

}  // namespace quendral

#pragma once
// The mistakes found in config.toml, shown at start: Enter opens the file in
// the user's editor at the line of the first; any key closes the dialog.

#include <cstdint>
#include <string>

#include "app/shell/modal.h"

namespace quendral {

// The dialog of the mistakes, one a line, with the line of the first.
Modal config_problems_dialog(std::string text, std::uint64_t line);

}  // namespace quendral

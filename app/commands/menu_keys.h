#pragma once
// The keys of an open menu: closing, choosing, moving the cursor and typing
// into the filter (or, with hot keys on, choosing by an entry's key).

#include <optional>

#include "app/shell/modal.h"
#include "app/term/event.h"

namespace quendral {

// What a key did to the menu.
struct MenuKeyOutcome {
  enum class Kind { Stay, Close, Choose };
  Kind kind = Kind::Stay;
  std::optional<modal::MenuAction> chosen;  // for Choose: what the entry does
};

// Handles one key of `menu`. `close` is set for the close key (Esc, and the
// key of the quit action). On Close and Choose the caller takes the menu out
// of the slot first and then runs the chosen entry's action.
MenuKeyOutcome menu_key(modal::Menu& menu, const term::KeyEvent& key, bool close);

}  // namespace quendral

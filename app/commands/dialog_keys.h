#pragma once
// Keys while a screen stands in the Modal slot: every key goes to the
// screen, none to the panels. The close key (Esc, or the key of the quit
// action) asks the screen to close instead of quitting, and help (F1)
// opens the features overlay on the screen's feature, over it.

#include <memory>
#include <optional>
#include <string>

#include "app/shell/typed_character.h"  // typed_character, for the screens' keys
#include "core/base/hook.h"
#include "core/config/action.h"
#include "core/config/key_chord.h"

namespace quendral {

struct App;
class Modal;

// Routes one key to the screen in the slot (does nothing when the slot is
// empty). The screen stands outside the slot while it handles the key, so
// the key may open another screen; a screen that stays goes back in front.
void route_dialog_key(App& app, const KeyChord& key);

// The action the key map gives the key, or none.
std::optional<Action> action_of_key(const App& app, const KeyChord& key);

// The hook "commands.features_overlay": the features overlay (app/help/) at
// `query`, over the screen it returns to; the help's folder installs it at
// start (add_help_actions).
extern Hook<void(App&, std::string query, std::unique_ptr<Modal> back)> features_overlay_hook;

}  // namespace quendral

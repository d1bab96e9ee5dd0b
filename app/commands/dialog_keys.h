#pragma once
// Keys while a dialog stands in the Modal slot: every key goes to the
// dialog, none to the panels, and the quit key closes instead of quitting.

#include <memory>
#include <optional>
#include <string>

#include "app/shell/modal.h"
#include "core/config/key_chord.h"

namespace quendral {

struct App;

// Serves one key of the dialog in the slot (does nothing when the slot is empty).
void dispatch_action(App& app, const KeyChord& key);

// The character a key types, or none: a character key without Ctrl and
// Alt (Shift turns a to z into capitals), or with Ctrl and Alt together
// when it is not an ASCII letter or digit and not a control character.
std::optional<char32_t> typed_character(const KeyChord& key);

// The feature that context help opens for a dialog; empty for none.
std::string dialog_feature_id(const Modal& dialog);

// Puts the features overlay into the slot: the features that match `query`,
// no message, the cursor on the first, and `back` to come back on close.
void open_features_overlay(App& app, std::string query, std::unique_ptr<Modal> back = nullptr);

}  // namespace quendral

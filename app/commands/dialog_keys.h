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

// Opens the features overlay on the features that `query` finds, with the
// dialog to come back to when it closes (none: the slot is then empty).
void open_features_overlay(App& app, std::string query, std::unique_ptr<Modal> back);

// The feature that context help opens for a dialog; empty for none.
std::string dialog_feature_id(const Modal& dialog);

}  // namespace quendral

#pragma once
// A setting change offered outside the Settings screen: a piece of advice
// about the models of search by meaning or Ask, as the find dialog shows
// it. With its changes it is saved and applied the way the Settings screen
// saves ("Saved to …"); without, the user has to choose a model first, and
// the Settings screen opens on the setting to choose.

#include <optional>

#include "core/config/setting_value.h"

namespace quendral {

struct App;

struct SettingOffer {
  std::optional<SettingChanges> changes;  // none: a model has to be chosen first
  bool about_ask = false;                 // else about search by meaning
};

// Opens the Settings screen on `ask_model` or `meaning_engine` for an offer
// without changes. Otherwise writes the changes into config.toml, makes the
// result the running configuration (the search helper restarts when it
// reads one of them) and says where it saved, or why not; an open find
// dialog then asks its query again under the new settings.
void save_setting(App& app, const SettingOffer& offer);

}  // namespace quendral

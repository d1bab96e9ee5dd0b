/*
 * Saves an offer's changes in one call, or opens the Settings screen on a model setting when it
 * has none.
 */
#include "app/settings/save_setting.h"

#include "app/commands/setting_change_command.h"
#include "app/settings/settings_actions.h"

namespace quendral {

void save_setting(App& app, const SettingOffer& offer) {
  if (!offer.changes) {
    open_settings_screen(app, offer.about_ask ? "ask_model" : "meaning_engine");
    return;
  }
  save_setting_change(app, *offer.changes);
}

}  // namespace quendral

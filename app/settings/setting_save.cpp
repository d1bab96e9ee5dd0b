// The plain road of a change: no question asked first.
#include "app/settings/setting_save.h"
#include "app/shell/app.h"
#include "app/shell/config_change.h"
#include "core/config/named_settings.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
namespace quendral {
void save_setting_changes(App& app, SettingsScreen& screen, SettingChanges changes) {
  commit_setting_changes(app, screen, changes);
}
void commit_setting_changes(App& app, SettingsScreen& screen, const SettingChanges& changes) {
  if (!screen.config_path) { screen.message = tr("err.no_config_folder"); screen.message_is_error = true; return; }
  Result<Config> saved = set_setting_and_save(*screen.config_path, changes);
  if (!saved) { screen.message = render(saved.error()); screen.message_is_error = true; return; }
  apply_running_config(app, std::move(*saved));
  screen.message = tr("settings.saved", {{"path", screen.config_path->string()}});
  screen.message_is_error = false;
}
}  // namespace quendral

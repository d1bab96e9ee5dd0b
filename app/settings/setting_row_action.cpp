// A setting's own row action changes nothing yet: the key handling
// answers that changing a setting here is not in this build.
#include "app/settings/setting_row_action.h"
namespace quendral {
void setting_row_action(App&, SettingsScreen&, const NamedSetting&, const SettingValue&) {}
}  // namespace quendral

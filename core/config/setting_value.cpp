/*
 * Looks up a member by name, giving nullptr for a missing name or non-map.
 */
#include "core/config/setting_value.h"

namespace quendral {

const SettingValue* SettingValue::find(const std::string& name) const {
  if (!is_map()) return nullptr;
  const Map& m = as_map();
  auto it = m.find(name);
  return it == m.end() ? nullptr : &it->second;
}

}  // namespace quendral

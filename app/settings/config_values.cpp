/*
 * Compares the whole configuration with a kept copy, not its address, so another Config object
 * with equal contents gets the same map back.
 */
#include "app/settings/config_values.h"

#include <optional>

#include "core/config/config.h"
#include "core/config/config_tree.h"

namespace quendral {

std::shared_ptr<const SettingValue::Map> config_values(const Config& config) {
  struct Kept {
    Config from;
    std::shared_ptr<const SettingValue::Map> values;
  };
  thread_local std::optional<Kept> kept;
  if (!kept || !(kept->from == config))
    kept = Kept{config, std::make_shared<const SettingValue::Map>(config_as_value_map(config))};
  return kept->values;
}

}  // namespace quendral

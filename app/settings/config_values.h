#pragma once
// The configuration as the Settings rows read it, by setting name. Walking
// the whole configuration into a map costs more than the rest of a frame's
// rows; the screen's pieces ask for it several times a frame while the
// configuration changes only on an edit, so the last map is kept (one per
// thread: the screen is drawn and keyed on the run loop's) and made again
// only when the configuration differs from the one it was made from. A
// holder keeps its map alive whatever is asked after it.

#include <memory>

#include "core/config/setting_value.h"

namespace quendral {

struct Config;

std::shared_ptr<const SettingValue::Map> config_values(const Config& config);

}  // namespace quendral

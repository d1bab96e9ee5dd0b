#pragma once
// The configuration as a tree of SettingValues in the vocabulary of
// config.toml (one map per table, lists where the file has arrays), and the
// current value of every named setting taken from it. Nothing writes the
// tree anywhere; the Settings screens read it.

#include "core/config/config.h"
#include "core/config/setting_value.h"

namespace quendral {

// The tree of `config`: a map with one member per field of Config (the
// loading's unknown_actions and problems left out). Texts that are not valid
// UTF-8 (folder paths can be) are written with U+FFFD for each bad byte.
SettingValue config_to_value(const Config& config);

// Setting name -> current value, for all named settings, by name. Where the
// tree holds null or nothing, the value is the empty text.
SettingValue::Map config_as_value_map(const Config& config);

}  // namespace quendral

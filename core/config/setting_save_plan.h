#pragma once
// A change of named settings worked out once and written once. The text of
// config.toml is edited, and the result read, a single time: the plan keeps
// the text it was made on, the text the changes give and the configuration
// that text means, so the writer under the lock needs no second pass while
// the file still holds the text the plan was made on.

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/config/config.h"
#include "core/config/setting_value.h"

namespace quendral {

struct SettingSavePlan {
  std::string old_text;
  std::string new_text;
  Config config;
};

// The changes made on `old_text` and the result read once: the strict read
// both accepts the text and gives its configuration; only a text it refuses
// is weighed against the problems `old_text` already had. Writes nothing.
Result<SettingSavePlan> plan_setting_save(std::string old_text, const SettingChanges& changes);

// Under config_edit_lock the file (followed through links; missing counts
// as empty) is read; while it holds the plan's old text the plan's new text
// is written as it stands, else (or without a plan) the changes are planned
// on the file's text afresh. One atomic write; the UI language follows the
// configuration written, which is returned.
Result<Config> save_setting_plan(const std::filesystem::path& config_path, std::optional<SettingSavePlan> plan,
                                 const SettingChanges& changes);

}  // namespace quendral

#pragma once
// A change of named settings worked out once and written once. The text of
// config.toml is edited, and the result read, a single time: the plan keeps
// the text it was made on, the text the changes give and the configuration
// that text means, so the writer under the lock needs no second pass while
// the file still holds the text the plan was made on.

#include <filesystem>
#include <mutex>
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

// config.toml read under config_edit_lock, which stays held with it: a plan
// made on `text` is written by write_held_setting_plan with no second read,
// as nothing of this process can change the file meanwhile. Letting it go
// unwritten releases the lock.
struct HeldConfigText {
  std::unique_lock<std::mutex> lock;
  std::filesystem::path resolved;  // the file itself, followed through links
  Result<std::string> text;        // as read_config_text gives it
};

// Takes the lock and reads the file, as save_setting_plan does first.
HeldConfigText hold_config_text(const std::filesystem::path& config_path);

// Writes `plan`, made on `held.text`, atomically while the lock is held, then
// releases it; the UI language follows the configuration written, which is
// returned.
Result<Config> write_held_setting_plan(HeldConfigText held, SettingSavePlan plan);

}  // namespace quendral

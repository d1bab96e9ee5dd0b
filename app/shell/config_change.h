#pragma once
// The writing of changed settings into config.toml (the first-run guide's
// choices, a setting changed by a command) and their taking effect in the
// running program.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/config/config_edit.h"
#include "core/config/setting_value.h"

namespace quendral {

struct App;
struct HeldConfigText;
struct SettingSavePlan;

// Setting name (as the settings know them: "tui_theme", "language",
// "search_text" …) to its new value, in name order.
using ConfigChanges = std::map<std::string, ConfigValue>;

// Where a setting lives in config.toml: "tui_theme" is the top-level
// `theme`, "disk_images" lies in [archive], "search_text" is `text` in
// [search], the other search settings ("meaning…", "ask_…", "search_…") lie
// in [search], the rest at the top.
std::vector<std::string> setting_key_path(const std::string& name);

// True when one of the changed settings is read by the search helper, so
// that the helper has to start again: every [search] setting but the Ask
// ones, and "ebooks".
bool settings_need_helper_restart(const ConfigChanges& changes);

// The same question for a configuration read again from config.toml after
// the user changed the file by hand: true when `fresh` differs from
// `running` in a key of [search] other than the Ask ones, or in "ebooks".
bool config_needs_helper_restart(const Config& running, const Config& fresh);

// Writes the changes into the config.toml at `config_path` (all of them or
// none) and applies the new configuration to the App: theme, glyphs,
// language, hidden files, disk images. Gives the error's text when the file could not
// take them; the running program is then unchanged.
std::optional<std::string> apply_config_change(App& app, const std::filesystem::path& config_path,
                                               const ConfigChanges& changes);

// The same for changes given by setting name as the settings table knows
// them (core/config/named_settings.h): one read, one check and one atomic
// write under config_edit_lock, so the file takes every change or none. The
// search helper is restarted when a changed setting lies in [search] (the
// Ask settings aside) or is "ebooks". A `plan` made on the file's text
// just before (plan_setting_save) is written as it stands while the file
// still holds that text, so the text is neither edited nor read twice.
std::optional<std::string> apply_config_change(App& app, const std::filesystem::path& config_path,
                                               const SettingChanges& changes, SettingSavePlan* plan = nullptr);

// The same for a plan made on the text held under config_edit_lock
// (hold_config_text): written with no second read, the lock let go after.
std::optional<std::string> apply_config_change(App& app, HeldConfigText held, SettingSavePlan plan,
                                               const SettingChanges& changes);

// Whether one of the changes is read by the search helper when it starts.
bool setting_changes_need_helper_restart(const SettingChanges& changes);

// Makes `config`, just saved, the running configuration: theme, glyphs,
// language, disk images, hidden files (the panels read again). Only what
// differs from the running configuration is worked out again.
void apply_running_config(App& app, Config config);

}  // namespace quendral

#pragma once
// The first-run guide's keys, and the writing of changed settings into
// config.toml with their taking effect in the running program.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/guide/guide_pages.h"
#include "core/config/config.h"
#include "core/config/config_edit.h"

namespace quendral {

struct App;
struct KeyChord;

// Setting name (as the settings know them: "tui_theme", "language",
// "search_text" …) to its new value, in name order.
using GuideSettingChanges = std::map<std::string, ConfigValue>;

// Where a setting lives in config.toml: "tui_theme" is the top-level
// `theme`, "disk_images" lies in [archive], "search_text" is `text` in
// [search], the other search settings ("meaning…", "ask_…", "search_…") lie
// in [search], the rest at the top.
std::vector<std::string> setting_key_path(const std::string& name);

// True when one of the changed settings is read by the search helper, so
// that the helper has to start again: every [search] setting but the Ask
// ones, and "ebooks".
bool settings_need_helper_restart(const GuideSettingChanges& changes);

// Writes the changes into the config.toml at `config_path` (all of them or
// none) and applies the new configuration to the App: theme, glyphs,
// language, hidden files, disk images. Gives the error's text when the file could not
// take them; the running program is then unchanged.
std::optional<std::string> apply_config_change(App& app, const std::filesystem::path& config_path,
                                               const GuideSettingChanges& changes);

// Makes `config`, just saved, the running configuration: theme, glyphs,
// language, disk images, hidden files (the panels read again).
void apply_running_config(App& app, Config config);

// Hands the terminal to this program's search set-up ("--setup-search");
// in a build without the set-up, says so on the status line instead and
// gives false.
bool request_search_setup(App& app);

// The number of choices on a page of the guide.
std::size_t guide_option_count(const GuideState& guide);

// The changes that acting on the selected choice makes (Left: `backwards`),
// for the choices that change settings; empty for the others.
GuideSettingChanges guide_option_changes(const App& app, const GuideState& guide, bool backwards);

// Handles one key of the guide other than the close key. Returns whether
// the guide stays open; on its end `guide_seen` is recorded in state.json.
bool first_run_guide(App& app, GuideState& guide, const KeyChord& key);

// The close key (Esc, the quit key): the guide ends and `guide_seen` is
// recorded in state.json.
void close_first_run_guide(GuideState& guide);

}  // namespace quendral

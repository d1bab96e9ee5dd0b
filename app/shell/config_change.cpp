/*
 * Takes changed settings into config.toml and from there into the running program. The
 * apply_config_change forms differ in how the new text is made and written; after a successful
 * write each goes through apply_running_config and then restarts the search helper if a changed
 * setting concerns it. A failed read, edit, check or write gives its rendered text before the App
 * is touched. The configuration in app.looks() is the shared state: it is what a new one is
 * compared with, and what it finally replaces.
 */
#include "app/shell/config_change.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/app_services.h"
#include "app/shell/folder_sizes.h"
#include "app/shell/helper_restart.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "core/base/path_prefix.h"
#include "core/config/config_edit_lock.h"
#include "core/config/config_file_read.h"
#include "core/config/config_loader.h"
#include "core/config/glyphs.h"
#include "core/config/named_settings.h"
#include "core/config/setting_save_plan.h"
#include "core/config/theme.h"
#include "core/helper/served_settings.h"
#include "core/i18n/language.h"
#include "core/i18n/render.h"

namespace quendral {
namespace {

// substr stops at the end of a shorter text, so "ask" does not match "ask_" and nothing is read
// out of range.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The running program after a save of named settings: the configuration
// written becomes the running one, or the error's text is given.
std::optional<std::string> take_saved_settings(App& app, Result<Config> saved, const SettingChanges& changes) {
  // Returning here keeps the App as it was, since nothing of it has changed yet.
  if (!saved) return render(saved.error());
  apply_running_config(app, std::move(saved).value());
  if (setting_changes_need_helper_restart(changes)) restart_helper_in_background(app);
  return std::nullopt;
}

}  // namespace

// The order of the tests matters: "tui_theme" and "disk_images" fit no prefix rule and would
// otherwise end up as top-level keys under their own names.
std::vector<std::string> setting_key_path(const std::string& name) {
  if (name == "tui_theme") return {"theme"};
  if (name == "disk_images") return {"archive", "disk_images"};
  if (name == "search_text") return {"search", "text"};
  if (name == "search_meaning") return {"search", "meaning"};
  // "search_" is seven characters long, so "search_text" leaves "text". Names with "ask_" or
  // "meaning_" keep their prefix, because it is part of the key itself.
  if (starts_with(name, "search_")) return {"search", name.substr(7)};
  if (starts_with(name, "ask_") || starts_with(name, "meaning_")) return {"search", name};
  return {name};
}

bool settings_need_helper_restart(const ConfigChanges& changes) {
  for (const auto& [name, value] : changes) {
    if (name == "ebooks") return true;
    std::vector<std::string> path = setting_key_path(name);
    // Judged by where the setting lives: "search_text" gives {"search", "text"} and restarts the
    // helper, while a path of one part such as {"theme"} does not.
    if (path.size() == 2 && path[0] == "search" && !starts_with(path[1], "ask_")) return true;
  }
  return false;
}

bool config_needs_helper_restart(const Config& running, const Config& fresh) {
  // The same comparison as a program's at its start with a helper that was
  // already running.
  return helper::helper_settings_mark(running.search, running.preview.ebooks) !=
         helper::helper_settings_mark(fresh.search, fresh.preview.ebooks);
}

std::optional<std::string> apply_config_change(App& app, const std::filesystem::path& config_path,
                                               const ConfigChanges& changes) {
  if (changes.empty()) return std::nullopt;
  // Read, changed and written once under the lock, so that the file takes
  // every change or none and no other edit of this program comes between.
  std::string written;
  {
    // Held until the end of the block, through the write. The running program is changed only
    // after the lock is let go.
    std::lock_guard lock(config_edit_lock());
    const std::filesystem::path resolved = resolve_config_path(config_path);
    Result<std::string> read = read_config_text(resolved);
    if (!read) return render(read.error());
    std::string new_text = *read;
    // Each edit works on the text the one before it left, so two changes both end up in new_text.
    // An error leaves the file untouched, as nothing is written until the loop is through.
    for (const auto& [name, value] : changes) {
      auto edited = parse_config_toml(new_text, setting_key_path(name), value);
      if (!edited) return render(edited.error());
      new_text = std::move(edited).value();
    }
    // Compares the text as read with the text after all the edits, not each step by itself.
    if (auto ok = validate_config_edit(*read, new_text); !ok) return render(ok.error());
    if (Status saved = write_config_text(resolved, new_text); !saved) return render(saved.error());
    written = std::move(new_text);
  }

  // Parses the text just written instead of reading the file again, so a later edit by someone
  // else cannot slip in here.
  apply_running_config(app, parse_config_text(written));
  // The search helper reads its settings when it starts: it is told to
  // leave, and the next exchange reaches a fresh one.
  if (settings_need_helper_restart(changes)) restart_helper_in_background(app);
  return std::nullopt;
}

bool setting_changes_need_helper_restart(const SettingChanges& changes) {
  for (const auto& [name, value] : changes) {
    if (name == "ebooks") return true;
    const NamedSetting* row = find_named_setting(name);
    // A name the settings table does not know gives a null row and asks for no restart.
    if (row != nullptr && row->key_path[0] == "search" && !starts_with(name, "ask_")) return true;
  }
  return false;
}

std::optional<std::string> apply_config_change(App& app, const std::filesystem::path& config_path,
                                               const SettingChanges& changes, SettingSavePlan* plan) {
  if (changes.empty()) return std::nullopt;
  std::optional<SettingSavePlan> made;
  // The caller's plan is moved from and must not be used again. Without a plan, `made` stays empty
  // and save_setting_plan gets only the changes.
  if (plan) made = std::move(*plan);
  return take_saved_settings(app, save_setting_plan(config_path, std::move(made), changes), changes);
}

// `held` and `plan` are both consumed; `changes` serves only to decide on the helper's restart.
std::optional<std::string> apply_config_change(App& app, HeldConfigText held, SettingSavePlan plan,
                                               const SettingChanges& changes) {
  return take_saved_settings(app, write_held_setting_plan(std::move(held), std::move(plan)), changes);
}

void apply_running_config(App& app, Config config) {
  // A reference, not a copy: after the assignment to looks().config below it shows the new values.
  // Every comparison therefore has to come before that assignment.
  const Config& running = app.looks().config;
  bool hidden_changed = config.show_hidden != running.show_hidden;
  bool sizes_turned_off = running.folder_sizes && !config.folder_sizes;
  if (config.theme != running.theme || config.themes != running.themes)
    app.looks().theme = theme_for_name(config.themes, config.theme);
  if (config.glyphs != running.glyphs || config.glyph_set != running.glyph_set)
    app.looks().glyphs = resolve_glyphs(config.glyph_set, config.glyphs);
  if (config.language != running.language) set_language(resolve_language(config.language));
  // The callback is optional, and it gets `config` while it is still whole, before the move on the
  // next line.
  if (app.services().follow_config) app.services().follow_config(config);
  app.looks().config = std::move(config);
  app.input().hint_dirty = true;
  if (sizes_turned_off) {
    // The sizes measured go with the walks still measuring: the folders
    // show SUB-DIR again at once. A snapshots listing's own sizes stay.
    for (unsigned side = 0; side < 2; ++side) {
      Panel& panel = app.panels()[side];
      stop_folder_sizes(panel);
      if (!has_component(panel.path, "@snapshots")) panel.folder_sizes.clear();
    }
  }
  if (hidden_changed) {
    // `config` has been moved from by now, so the value comes from looks(). It is set before the
    // panels are loaded again; a panel without a path has nothing to load.
    app.panels().show_hidden = app.looks().config.show_hidden;
    for (unsigned side = 0; side < 2; ++side)
      if (!app.panels()[side].path.empty()) load_panel_listing(app, side, std::nullopt);
  }
}

}  // namespace quendral

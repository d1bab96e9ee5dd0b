#include "app/guide/first_run_guide.h"


#include "app/guide/guide_screen.h"

#include <array>
#include <string_view>

#include "app/commands/clipboard.h"
#include "app/commands/dialog_keys.h"
#include "app/shell/app.h"
#include "app/shell/app_services.h"
#include "app/shell/helper_restart.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "core/config/key_chord.h"
#include "app/shell/panel_listing.h"
#include "core/config/config_file_read.h"
#include "core/config/config_loader.h"
#include "core/config/glyphs.h"
#include "core/config/theme.h"
#include "core/i18n/language.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/program_folders.h"
#include "core/platform/state_file.h"
#include "core/platform/tool_packages.h"

namespace quendral {

namespace {

constexpr std::array<std::string_view, 4> kGuideThemes = {"cyber", "nc", "midnight", "light"};
constexpr std::array<std::string_view, 32> kGuideLanguages = {
    "auto", "da", "et",    "lv",    "lt",    "nb", "nn", "fi", "sv", "ca", "de",    "de-AT", "de-CH", "en-GB", "eu", "fr",
    "it",   "nl", "cs",    "pl",    "uk",    "el", "he", "fa", "hy", "ka", "en-CA", "es-AR", "en-AU", "en-NZ", "ja", "ko"};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Records that the guide has been seen; without a data folder nothing is
// recorded, and a failed write is passed over.
void record_guide_seen() {
  auto path = state_file_path();
  if (!path) return;
  std::lock_guard hold(state_change_lock());
  AppState state = load_app_state(*path);
  state.guide_seen = true;
  (void)save_app_state(state, *path);
}

}  // namespace

bool request_search_setup(App& app) {
  if (!app.looks().actions.available(Feature::SearchSetup)) {
    app.input().status_line = tr("tui.not_yet", {{"action", tr("feature.search_setup.title")}});
    return false;
  }
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = "quendral";
  std::string quoted = "'";
  for (char c : self.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  ShellRequest request;
  request.command = quoted + " --setup-search";
  request.folder = app.panels().active_panel().path;
  request.user_shell = false;
  request.wait_for_enter = false;
  app.input().terminal_request = std::move(request);
  return true;
}

std::vector<std::string> setting_key_path(const std::string& name) {
  if (name == "tui_theme") return {"theme"};
  if (name == "disk_images") return {"archive", "disk_images"};
  if (name == "search_text") return {"search", "text"};
  if (name == "search_meaning") return {"search", "meaning"};
  if (starts_with(name, "search_")) return {"search", name.substr(7)};
  if (starts_with(name, "ask_") || starts_with(name, "meaning_")) return {"search", name};
  return {name};
}

bool settings_need_helper_restart(const GuideSettingChanges& changes) {
  for (const auto& [name, value] : changes) {
    if (name == "ebooks") return true;
    std::vector<std::string> path = setting_key_path(name);
    if (path.size() == 2 && path[0] == "search" && !starts_with(path[1], "ask_")) return true;
  }
  return false;
}

std::optional<std::string> apply_config_change(App& app, const std::filesystem::path& config_path,
                                               const GuideSettingChanges& changes) {
  if (changes.empty()) return std::nullopt;
  // Every change is tried on the text first, so that the file takes all of
  // them or none.
  Result<std::string> read = read_config_text(config_path);
  if (!read) return render(read.error());
  const std::string old_text = std::move(read).value();
  std::string new_text = old_text;
  for (const auto& [name, value] : changes) {
    auto edited = parse_config_toml(new_text, setting_key_path(name), value);
    if (!edited) return render(edited.error());
    new_text = std::move(edited).value();
  }
  if (auto ok = validate_config_edit(old_text, new_text); !ok) return render(ok.error());
  std::string written;
  for (const auto& [name, value] : changes) {
    auto edited = edit_config_file_at(config_path, setting_key_path(name), value);
    if (!edited) return render(edited.error());
    written = std::move(edited).value();
  }

  apply_running_config(app, parse_config_text(written));
  // The search helper reads its settings when it starts: it is told to
  // leave, and the next exchange reaches a fresh one.
  if (settings_need_helper_restart(changes)) restart_helper_in_background(app);
  return std::nullopt;
}

void apply_running_config(App& app, Config config) {
  bool hidden_changed = config.show_hidden != app.looks().config.show_hidden;
  app.looks().theme = theme_for_name(config.themes, config.theme);
  app.looks().glyphs = resolve_glyphs(config.glyph_set, config.glyphs);
  if (config.language != app.looks().config.language) set_language(resolve_language(config.language));
  if (app.services().follow_config) app.services().follow_config(config);
  app.looks().config = std::move(config);
  app.input().hint_dirty = true;
  if (hidden_changed) {
    app.panels().show_hidden = app.looks().config.show_hidden;
    for (unsigned side = 0; side < 2; ++side)
      if (!app.panels()[side].path.empty()) load_panel_listing(app, side, std::nullopt);
  }
}

std::size_t guide_option_count(const GuideState& guide) {
  switch (guide.page) {
    case 1: return 4;
    case 2: return guide.nerd_font_install ? 4 : 3;
    case 3: return 1;
    default: return 0;
  }
}

GuideSettingChanges guide_option_changes(const App& app, const GuideState& guide, bool backwards) {
  const Config& config = app.looks().config;
  GuideSettingChanges changes;
  if (guide.page == 1) {
    std::size_t level = guide.selected;
    changes.insert_or_assign("search_text", ConfigValue::boolean(level >= 1));
    changes.insert_or_assign("search_meaning", ConfigValue::boolean(level >= 2));
    if (level < 3) changes.insert_or_assign("ask_model", ConfigValue::text(""));
  } else if (guide.page == 2 && guide.selected == 0) {
    std::size_t at = 3;
    for (std::size_t i = 0; i < 3; ++i)
      if (config.theme == kGuideThemes[i]) at = i;
    at = backwards ? (at + 3) % 4 : (at + 1) % 4;
    changes.insert_or_assign("tui_theme", ConfigValue::text(kGuideThemes[at]));
  } else if (guide.page == 2 && guide.selected == 1) {
    std::size_t at = kGuideLanguages.size() - 1;
    for (std::size_t i = 0; i < kGuideLanguages.size(); ++i)
      if (config.language == kGuideLanguages[i]) at = i;
    at = backwards ? (at + kGuideLanguages.size() - 1) % kGuideLanguages.size() : (at + 1) % kGuideLanguages.size();
    changes.insert_or_assign("language", ConfigValue::text(kGuideLanguages[at]));
  } else if (guide.page == 2 && guide.selected == 2) {
    changes.insert_or_assign("glyphs", ConfigValue::text(config.glyph_set || config.ascii_glyphs() ? "nerd" : "ascii"));
  } else if (guide.page == 3 && guide.selected == 0) {
    changes.insert_or_assign("check_updates", ConfigValue::boolean(!config.check_updates));
  }
  return changes;
}

void close_first_run_guide(GuideState& guide) {
  guide.message.reset();
  guide.message_is_error = false;
  record_guide_seen();
}

bool first_run_guide(App& app, GuideState& guide, const KeyChord& key) {
  guide.message.reset();
  guide.message_is_error = false;
  using K = ChordKey::Kind;
  std::size_t options = guide_option_count(guide);
  bool act = false, backwards = false;
  switch (key.key.kind) {
    case K::Up:
      if (guide.selected > 0) --guide.selected;
      return true;
    case K::Down:
      if (guide.selected + 1 < options) ++guide.selected;
      return true;
    case K::Backspace:
      if (guide.page > 0) --guide.page;
      guide.selected = 0;
      return true;
    case K::Enter:
      if (guide.page >= 3) {
        record_guide_seen();
        return false;
      }
      ++guide.page;
      guide.selected = 0;
      return true;
    case K::Left: act = true, backwards = true; break;
    case K::Right: act = true; break;
    case K::Char: act = typed_character(key) == U' '; break;
    default: break;
  }
  if (!act || guide.selected >= options) return true;

  if (guide.page == 2 && guide.selected == 3) {
    // The install command goes to the clipboard; nothing is applied.
    copy_to_clipboard(*guide.nerd_font_install);
    guide.message = tr("guide.copied", {{"command", *guide.nerd_font_install}});
    return true;
  }
  if (guide.page == 1 && guide.selected == 3 && app.looks().config.search.ask_model.empty()) {
    if (!request_search_setup(app) && app.input().status_line) guide.message = *app.input().status_line;
    return true;
  }
  GuideSettingChanges changes = guide_option_changes(app, guide, backwards);
  if (changes.empty()) return true;
  auto path = config_file_path();
  if (!path) return true;
  if (auto err = apply_config_change(app, *path, changes)) {
    guide.message = *err;
    guide.message_is_error = true;
  }
  return true;
}

}  // namespace quendral

namespace quendral::modal {

FirstRunGuide::FirstRunGuide() { guide.nerd_font_install = tool_package_names("nerd-font"); }

KeyAnswer FirstRunGuide::key(App& app, const KeyChord& key) {
  return first_run_guide(app, guide, key) ? KeyAnswer::Stay : KeyAnswer::Leave;
}

KeyAnswer FirstRunGuide::close(App&) {
  close_first_run_guide(guide);
  return KeyAnswer::Leave;
}

std::optional<term::Position> FirstRunGuide::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  draw_guide(buffer, area, app, guide);
  return std::nullopt;
}

}  // namespace quendral::modal

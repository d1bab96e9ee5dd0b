/*
 * Runs the first-run guide: four pages, 0 to 3, whose choices are written to the settings as they
 * are made. Each key goes through first_run_guide, which moves the selection or page, or asks
 * guide_option_changes what to write and applies it at once, so the next choice starts from the
 * new configuration. The guide ends by Enter on the last page or by the close key; both record
 * that it was seen and then run what waited in the session's after_guide.
 */
#include "app/guide/first_run_guide.h"


#include "app/guide/guide_screen.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/clipboard.h"
#include "app/commands/dialog_keys.h"
#include "app/shell/app.h"
#include "app/shell/app_services.h"
#include "app/shell/helper_restart.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/session.h"
#include "core/config/key_chord.h"
#include "app/shell/panel_listing.h"
#include "core/config/config_file_read.h"
#include "core/config/config_loader.h"
#include "core/config/glyphs.h"
#include "core/config/theme.h"
#include "core/i18n/language.h"
#include "core/i18n/language_table.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/program_folders.h"
#include "core/platform/state_file.h"
#include "core/tools/install_line_memo.h"

namespace quendral {

namespace {

// The order is the order of cycling, and guide_option_changes relies on there being four themes
// with "light" at index 3.
constexpr std::array<std::string_view, 4> kGuideThemes = {"cyber", "nc", "midnight", "light"};
constexpr std::array<std::string_view, 32> kGuideLanguages = {
    "auto", "da", "et",    "lv",    "lt",    "nb", "nn", "fi", "sv", "ca", "de",    "de-AT", "de-CH", "en-GB", "eu", "fr",
    "it",   "nl", "cs",    "pl",    "uk",    "el", "he", "fa", "hy", "ka", "en-CA", "es-AR", "en-AU", "en-NZ", "ja", "ko"};

// Records that the guide has been seen; without a data folder nothing is
// recorded, and a failed write is passed over.
void record_guide_seen() {
  auto path = state_file_path();
  if (!path) return;
  // The lock is held from loading to saving, so that a change made by another holder in between is
  // not overwritten with the older state.
  std::lock_guard hold(state_change_lock());
  AppState state = load_app_state(*path);
  state.guide_seen = true;
  (void)save_app_state(state, *path);
}

}  // namespace

// These counts bound the selection and must match the choices guide_page_lines draws. Page 0 has
// none, and the fourth choice of page 2 exists only with an install command.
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
    // The levels build on each other: 0 turns both searches off, 1 turns on text only, 2 text and
    // meaning. Level 3 does the same as 2 but leaves ask_model as it is, while the lower levels
    // empty it. The direction plays no part here.
    std::size_t level = guide.selected;
    changes.insert_or_assign("search_text", ConfigValue::boolean(level >= 1));
    changes.insert_or_assign("search_meaning", ConfigValue::boolean(level >= 2));
    if (level < 3) changes.insert_or_assign("ask_model", ConfigValue::text(""));
  } else if (guide.page == 2 && guide.selected == 0) {
    // Index 3 is the start for "light" and also for a theme outside the list, so from a custom
    // theme Right gives "cyber" and Left gives "midnight".
    std::size_t at = 3;
    for (std::size_t i = 0; i < 3; ++i)
      if (config.theme == kGuideThemes[i]) at = i;
    // Adding 3 modulo 4 is one step back without going below zero: from "nc" (1) Left gives 0,
    // "cyber", and Right gives 2, "midnight".
    at = backwards ? (at + 3) % 4 : (at + 1) % 4;
    changes.insert_or_assign("tui_theme", ConfigValue::text(kGuideThemes[at]));
  } else if (guide.page == 2 && guide.selected == 1) {
    // Only the languages this build shows its screens in.
    std::vector<std::string_view> offered;
    for (std::string_view code : kGuideLanguages)
      if (code == "auto" || language_in_build(code)) offered.push_back(code);
    // "auto" is offered in every build, so the list is never empty and neither this subtraction
    // nor the modulo below meets a zero size. A language not on offer counts as the last one, so
    // Right leads from it to "auto".
    std::size_t at = offered.size() - 1;
    for (std::size_t i = 0; i < offered.size(); ++i)
      if (config.language == offered[i]) at = i;
    at = backwards ? (at + offered.size() - 1) % offered.size() : (at + 1) % offered.size();
    changes.insert_or_assign("language", ConfigValue::text(offered[at]));
  } else if (guide.page == 2 && guide.selected == 2) {
    // A two-way switch, the same in both directions: a configured glyph_set or the ascii glyphs
    // lead to "nerd", anything else to "ascii".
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

namespace {

// What waited for the guide's answer runs once it is given.
void run_after_guide(App& app) {
  // The slot is emptied before the call, so the waiting function runs once and may itself leave a
  // new one there.
  if (auto waiting = std::exchange(app.session().after_guide, nullptr)) waiting(app);
}

}  // namespace

bool first_run_guide(App& app, GuideState& guide, const KeyChord& key) {
  // A message lasts until the next key, whatever that key does.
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
      // Enter turns the page and never acts on a choice; that is left to Space, Left and Right.
      if (guide.page >= 3) {
        record_guide_seen();
        run_after_guide(app);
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
  // On page 0 there are no options, so the acting keys end here.
  if (!act || guide.selected >= options) return true;

  if (guide.page == 2 && guide.selected == 3) {
    // The install command goes to the clipboard; nothing is applied.
    copy_to_clipboard(*guide.nerd_font_install);
    guide.message = tr("guide.copied", {{"command", *guide.nerd_font_install}});
    return true;
  }
  // Asking needs a model: without one the setup is requested and no setting is written here. If
  // the request is turned down, the status line's text is repeated inside the guide.
  if (guide.page == 1 && guide.selected == 3 && app.looks().config.search.ask_model.empty()) {
    if (!request_search_setup(app) && app.input().status_line) guide.message = *app.input().status_line;
    return true;
  }
  GuideSettingChanges changes = guide_option_changes(app, guide, backwards);
  if (changes.empty()) return true;
  auto path = config_file_path();
  if (!path) return true;
  // A failed change keeps the guide open and shows the reason in place of the key hints.
  if (auto err = apply_config_change(app, *path, changes)) {
    guide.message = *err;
    guide.message_is_error = true;
  }
  return true;
}

}  // namespace quendral

namespace quendral::modal {

// The lookup is made once, when the guide is built, and settles whether page 2 has three or four
// choices.
FirstRunGuide::FirstRunGuide() { guide.nerd_font_install = cached_preview_tool_lookup("nerd-font"); }

KeyAnswer FirstRunGuide::key(App& app, const KeyChord& key) {
  return first_run_guide(app, guide, key) ? KeyAnswer::Stay : KeyAnswer::Leave;
}

KeyAnswer FirstRunGuide::close(App& app) {
  close_first_run_guide(guide);
  run_after_guide(app);
  return KeyAnswer::Leave;
}

std::optional<term::Position> FirstRunGuide::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  draw_guide(buffer, area, app, guide);
  return std::nullopt;
}

}  // namespace quendral::modal

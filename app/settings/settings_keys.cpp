// The keys of the Settings screen: moving, changing areas, finding a
// setting, closing, and handing a key to the editor that is open or to the
// row at the cursor: Enter and Space on a row that is no setting carry out
// its row action (row_actions.h), and the tested chess engine's option is
// typed in its own editor (engine_option_typing.h). A row whose action
// this build does not carry out yet says so.

#include "app/settings/engine_option_typing.h"
#include "app/settings/find_settings.h"
#include "app/settings/settings_helper_view.h"
#include "app/settings/preview_tool_actions.h"
#include "app/settings/row_actions.h"
#include "app/settings/setting_editor_keys.h"
#include "app/settings/setting_row_action.h"
#include "app/settings/settings_row_keys.h"
#include "app/settings/settings_landing.h"
#include "app/settings/settings_rows.h"
#include "app/settings/config_values.h"
#include "app/settings/settings_screen.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/typed_character.h"
#include "core/base/utf8.h"
#include "core/config/config_tree.h"
#include "core/config/key_chord.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

using K = ChordKey::Kind;

void step_area(SettingsScreen& screen, App& app, int step) {
  const int next = (static_cast<int>(screen.area) + step + 7) % 7;
  go_to_area(screen, app, settings_area_name(static_cast<SettingsArea>(next)));
}

void finding_key(SettingsScreen& screen, App& app, const KeyChord& key, edit::Finding finding) {
  const std::vector<const NamedSetting*> matches = find_settings(finding.query);
  if (key.key.kind == K::Enter && !key.ctrl && !key.alt) {
    if (finding.match < matches.size()) go_to_area(screen, app, matches[finding.match]->name);
    return;
  }
  if (key.key.kind == K::Backspace) {
    pop_last_character(finding.query);
    finding.match = 0;
  } else if (auto c = typed_character(key)) {
    append_utf8(finding.query, *c);
    finding.match = 0;
  } else if (key.key.kind == K::Up) {
    if (finding.match > 0) --finding.match;
  } else if (key.key.kind == K::Down) {
    if (finding.match + 1 < matches.size()) ++finding.match;
  }
  screen.edit = std::move(finding);
}

KeyAnswer key_answer(RowActionOutcome outcome) {
  switch (outcome) {
    case RowActionOutcome::Stays: return KeyAnswer::Stay;
    case RowActionOutcome::Behind: return KeyAnswer::Behind;
    case RowActionOutcome::Closes: return KeyAnswer::Leave;
  }
  return KeyAnswer::Stay;
}

// Every key asks for the helper's status and the look anew when they are
// stale; the rows show them once the answers are in. Asked when the key has
// done its work: starting the job that asks does not hold up a change the
// key saves.
class RefreshAfterKey {
 public:
  RefreshAfterKey(App& app, const SettingsScreen& screen) : app_(app), screen_(screen) {}
  RefreshAfterKey(const RefreshAfterKey&) = delete;
  RefreshAfterKey& operator=(const RefreshAfterKey&) = delete;
  ~RefreshAfterKey() { refresh_settings_helper_view(app_, screen_.area == SettingsArea::Search); }

 private:
  App& app_;
  const SettingsScreen& screen_;
};

}  // namespace

KeyAnswer SettingsScreen::key(App& app, const KeyChord& chord) {
  const RefreshAfterKey refresh(app, *this);
  message.reset();
  message_is_error = false;
  const std::vector<SettingsRow> rows = settings_rows(app, *this);
  // The setting at the cursor and its value, when the cursor is on one.
  const SettingsRow* row = cursor < rows.size() ? &rows[cursor] : nullptr;
  const NamedSetting* setting = row && row->kind == RowKind::Setting ? row->setting : nullptr;
  // The rows just built made the value map of this configuration: it is
  // the kept one, not walked again.
  const std::shared_ptr<const SettingValue::Map> values = setting ? config_values(app.looks().config) : nullptr;
  const SettingValue* value = nullptr;
  if (setting)
    if (auto at = values->find(std::string(setting->name)); at != values->end()) value = &at->second;

  EditMode mode = std::move(edit);
  edit = edit::Browse{};
  if (auto* finding = std::get_if<edit::Finding>(&mode)) {
    finding_key(*this, app, chord, std::move(*finding));
    return KeyAnswer::Stay;
  }
  if (auto* typing = std::get_if<edit::Typing>(&mode)) {
    typing_key(app, *this, chord, std::move(*typing), setting, value);
    return KeyAnswer::Stay;
  }
  if (auto* list = std::get_if<edit::ListEdit>(&mode)) {
    list_edit_key(app, *this, chord, std::move(*list), setting, value);
    return KeyAnswer::Stay;
  }
  if (auto* picking = std::get_if<edit::Picking>(&mode)) {
    picking_key(app, *this, chord, *picking, setting, value);
    return KeyAnswer::Stay;
  }
  if (auto* question = std::get_if<edit::ConfirmChanges>(&mode)) {
    confirm_changes_key(app, *this, chord, std::move(*question));
    return KeyAnswer::Stay;
  }
  if (auto* question = std::get_if<edit::ConfirmClear>(&mode)) {
    confirm_clear_key(app, *this, chord, std::move(*question));
    return KeyAnswer::Stay;
  }
  if (auto* typing = std::get_if<edit::OptionTyping>(&mode)) {
    option_typing_key(app, *this, rows, chord, std::move(*typing));
    return KeyAnswer::Stay;
  }
  if (!std::holds_alternative<edit::Browse>(mode)) {
    edit = std::move(mode);  // an editor this build does not open yet keeps its state
    return KeyAnswer::Stay;
  }

  const bool plain = !chord.ctrl && !chord.alt;
  switch (chord.key.kind) {
    case K::Tab: step_area(*this, app, chord.shift ? -1 : 1); return KeyAnswer::Stay;
    case K::Right: step_area(*this, app, chord.shift ? -1 : 1); return KeyAnswer::Stay;
    case K::Left: step_area(*this, app, -1); return KeyAnswer::Stay;
    case K::Home: cursor = move_cursor(rows, 0, 0); return KeyAnswer::Stay;
    case K::End: cursor = move_cursor(rows, rows.empty() ? 0 : rows.size() - 1, 0); return KeyAnswer::Stay;
    case K::PageUp: cursor = move_cursor(rows, cursor, -10); return KeyAnswer::Stay;
    case K::PageDown: cursor = move_cursor(rows, cursor, 10); return KeyAnswer::Stay;
    case K::Up: cursor = move_cursor(rows, cursor, -1); return KeyAnswer::Stay;
    case K::Down: cursor = move_cursor(rows, cursor, 1); return KeyAnswer::Stay;
    default: break;
  }
  if (chord.key.kind == K::Delete && plain && delete_on_row(app, *this, rows)) return KeyAnswer::Stay;
  const std::optional<char32_t> c = typed_character(chord);
  if (c == U'/') {
    edit = edit::Finding{};
    return KeyAnswer::Stay;
  }
  if (row && row->kind == RowKind::PreviewTool && c && plain && preview_tool_key(app, *this, *row, *c))
    return KeyAnswer::Stay;
  if (row && settings_row_key(app, *this, chord, *row)) return KeyAnswer::Stay;
  const bool enter = chord.key.kind == K::Enter && plain;
  if (!row || (!enter && c != U' ')) return KeyAnswer::Stay;
  if (setting && value) {
    if (enter)
      open_setting_editor(app, *this, *setting, *value);
    else
      setting_row_action(app, *this, *setting, *value);
    return KeyAnswer::Stay;
  }
  if (!setting) {
    if (row->kind == RowKind::NewsEntry && enter) {
      for (const NewsItem& entry : news)
        if (entry.title == row->id) return key_answer(show_news_in_viewer(app, *this, entry));
      return KeyAnswer::Stay;
    }
    return key_answer(settings_actions(app, *this, rows, SettingValue()));
  }
  message = tr("tui.not_yet", {{"action", tr("settings.changes")}});
  message_is_error = true;
  return KeyAnswer::Stay;
}

KeyAnswer SettingsScreen::close(App&) {
  // Esc in an editor closes the editor; in Browse it closes the screen.
  if (std::holds_alternative<edit::Browse>(edit)) return KeyAnswer::Leave;
  edit = edit::Browse{};
  message.reset();
  return KeyAnswer::Stay;
}

}  // namespace quendral

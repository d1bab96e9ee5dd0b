// The keys of the Settings screen: moving, changing areas, finding a
// setting and closing; Enter and Space on a row that is no setting carry
// out its row action (row_actions.h), and the tested chess engine's option
// is typed in its own editor (engine_option_typing.h). A key that would
// change a setting's value says that this build does not carry that out yet.

#include "app/settings/engine_option_typing.h"
#include "app/settings/find_settings.h"
#include "app/settings/row_actions.h"
#include "app/settings/settings_landing.h"
#include "app/settings/settings_rows.h"
#include "app/settings/settings_screen.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "core/base/utf8.h"
#include "core/config/key_chord.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

using K = ChordKey::Kind;

// The character typed, when the key is one (Shift allowed, Ctrl and Alt not).
std::optional<char32_t> typed_character(const KeyChord& key) {
  if (key.key.kind != K::Char || key.ctrl || key.alt) return std::nullopt;
  return key.key.code;
}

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

}  // namespace

KeyAnswer SettingsScreen::key(App& app, const KeyChord& chord) {
  message.reset();
  message_is_error = false;
  const std::vector<SettingsRow> rows = settings_rows(app, *this);
  EditMode mode = std::move(edit);
  edit = edit::Browse{};
  if (auto* finding = std::get_if<edit::Finding>(&mode)) {
    finding_key(*this, app, chord, std::move(*finding));
    return KeyAnswer::Stay;
  }
  if (auto* typing = std::get_if<edit::OptionTyping>(&mode)) {
    option_typing_key(app, *this, rows, chord, std::move(*typing));
    return KeyAnswer::Stay;
  }
  if (!std::holds_alternative<edit::Browse>(mode)) return KeyAnswer::Stay;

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
  const bool activate = (chord.key.kind == K::Enter && plain) || c == U' ';
  if (activate && cursor < rows.size() && rows[cursor].kind != RowKind::Setting) {
    if (rows[cursor].kind == RowKind::NewsEntry && c != U' ') {
      for (const NewsItem& entry : news)
        if (entry.title == rows[cursor].id) return key_answer(show_news_in_viewer(app, *this, entry));
      return KeyAnswer::Stay;
    }
    return key_answer(settings_actions(app, *this, rows, SettingValue()));
  }
  if (activate && cursor < rows.size() && !app.looks().actions.available(Feature::SettingChanges)) {
    message = tr("tui.not_yet", {{"action", tr("settings.changes")}});
    message_is_error = true;
  }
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

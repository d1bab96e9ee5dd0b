/*
 * Handles the keys of the editors that open on a row of the Settings screen: a field for text or a
 * number, a list of items, a pick list and a confirmation. The opening call chooses the editor by
 * the setting's kind and sets its first state; later keys go to the handler of that state. A
 * handler gets the state by value and stores it back into screen.edit where editing goes on; on
 * its other paths it leaves screen.edit as it found it. Typed, listed and picked values are
 * compared with the current one before they are saved.
 */
#include "app/settings/setting_editor_keys.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "app/settings/setting_choices.h"
#include "app/settings/setting_editors.h"
#include "app/settings/setting_row_action.h"
#include "app/settings/setting_save.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/search_setup.h"
#include "app/shell/typed_character.h"
#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/fs/expand_tilde.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/models/builtin_models.h"
#include "app/shell/chat_speed_probe.h"

namespace quendral {

namespace {

using K = ChordKey::Kind;

// Enter with Ctrl or Alt does not count, so such a chord neither commits a field nor confirms a
// question.
bool plain_enter(const KeyChord& key) { return key.key.kind == K::Enter && !key.ctrl && !key.alt; }

bool is_ctrl_u(const KeyChord& key) {
  return key.key.kind == K::Char && key.ctrl && !key.alt && (key.key.code == U'u' || key.key.code == U'U');
}

// A setting's number as the field and the comparison read it.
std::optional<double> number_of(const SettingValue& value) {
  // The three number types meet in a double, so that 14 and 14.0 compare as equal; whole numbers
  // are exact up to 2^53.
  if (value.is_unsigned()) return static_cast<double>(value.as_unsigned());
  if (value.is_signed()) return static_cast<double>(value.as_signed());
  if (value.is_float()) return value.as_float();
  return std::nullopt;
}

// The typed text as a decimal number: white space around it and a comma for
// the point allowed; nothing else around the digits, and no infinity.
std::optional<double> read_decimal(std::string_view typed) {
  std::string text(trim(typed));
  // from_chars knows only the point, so "1,5" becomes 1.5. A comma is never a thousands mark:
  // "1,000" reads as 1, and "1.000,5" ends up with two points and is refused.
  std::replace(text.begin(), text.end(), ',', '.');
  if (text.empty()) return std::nullopt;
  double x = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, x, std::chars_format::fixed);
  // The fixed format stops at an exponent, so "1e3" leaves "e3" unread and fails the end test.
  // "inf" does parse, which is why the result is also tested for being finite.
  if (ec != std::errc() || at != end || !std::isfinite(x)) return std::nullopt;
  return x;
}

std::optional<SettingValue> typed_number_value(std::string_view name, const editor_kind::Number& range,
                                               std::string_view typed) {
  const std::optional<double> x = read_decimal(typed);
  // The limits are in the unit the user types, so they are checked before scaling. With a scale of
  // 1000 and a maximum of 10, typing 2.5 passes and 2500 is stored.
  if (!x || *x < range.min || *x > range.max) return std::nullopt;
  const double stored = *x * range.scale;
  if (name == "font_size" || name == "line_height") {
    // These two settings keep two decimals: 12.346 becomes 12.35. A result without a fraction is
    // stored as an integer, so 13.001 becomes 13.
    const double two = std::round(stored * 100) / 100;
    if (two != std::trunc(two)) return SettingValue(two);
    return SettingValue(static_cast<std::int64_t>(two));
  }
  const double whole = std::round(stored);  // half away from zero
  // As a double this constant is 2^63, one above the largest int64. Casting a value of that size
  // or more would be undefined, so both ends are clamped before the cast.
  constexpr double kTop = 9223372036854775807.0;
  if (whole >= kTop) return SettingValue(std::numeric_limits<std::int64_t>::max());
  if (whole <= -kTop) return SettingValue(std::numeric_limits<std::int64_t>::min());
  return SettingValue(static_cast<std::int64_t>(whole));
}

bool same_value(const SettingValue& current, const SettingValue& next) {
  if (auto a = number_of(current), b = number_of(next); a && b) return *a == *b;
  // An unset setting and an empty text count as the same, so pressing Enter in an empty field does
  // not write an empty value.
  if (next.is_text() && current.is_null()) return next.as_text().empty();
  return current == next;
}

void commit_typing(App& app, SettingsScreen& screen, const std::string& buffer, const NamedSetting& setting,
                   const SettingValue& value) {
  const std::string name(setting.name);
  SettingValue next;
  if (std::optional<editor_kind::Number> range = number_range(name)) {
    std::optional<SettingValue> number = typed_number_value(name, *range, buffer);
    if (!number) {
      screen.message = tr("tui.settings.range", {{"name", render(setting_label(name))},
                                                 {"min", setting_number_text(range->min)},
                                                 {"max", setting_number_text(range->max)}});
      screen.message_is_error = true;
      // Puts the refused text back so the user can correct it. replace_on_type is already off by
      // now, so the next key changes this text instead of replacing it.
      screen.edit = edit::Typing{buffer};
      return;
    }
    next = std::move(*number);
  } else {
    next = SettingValue(std::string(trim(buffer)));
  }
  if (same_value(value, next)) return;
  save_setting_changes(app, screen, {{name, std::move(next)}});
}

// Anything that is not a list reads as empty, so adding an item to an unset setting starts a new
// list.
std::vector<std::string> texts_of(const SettingValue& value) {
  std::vector<std::string> out;
  if (value.is_list())
    for (const SettingValue& item : value.as_list())
      if (item.is_text()) out.push_back(item.as_text());
  return out;
}

// A folder item of a list as it is kept: resolved against the active
// panel's folder ("~" the home folder) and made canonical when it can be.
std::string folder_item(const App& app, std::string_view typed) {
  std::filesystem::path path = expand_tilde(app.panels().active_panel().path, typed);
  std::error_code ec;
  // canonical fails for a path that does not exist; the error code keeps it from throwing, and the
  // expanded path is kept instead. For an existing folder, spellings such as "a/../b" and "b"
  // become one path, which lets the duplicate test in list_edit_key catch them.
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  return (ec ? path : real).string();
}

// Items of these lists are patterns, kept as typed; folder_item would turn them into paths.
bool is_pattern_list(std::string_view name) { return name == "text_exclude" || name == "name_exclude"; }

// Whether the Ask model `value` is a built-in chat model with files still to come.
bool builtin_chat_model_missing(std::string_view value) {
  // A name that is not a built-in model is never reported as missing. A built-in one whose folder
  // cannot be determined is.
  const BuiltinModel* model = builtin_model(value);
  if (!model) return false;
  const std::optional<std::filesystem::path> folder = models_dir(*model);
  return !folder || !model_files_complete(*folder, model->files);
}

}  // namespace

void open_setting_editor(App& app, SettingsScreen& screen, const NamedSetting& setting, const SettingValue& value) {
  screen.replace_on_type = true;
  const std::string name(setting.name);
  const SettingEditorKind kind = setting_editor_kind(name, app.looks().config, value);
  // These kinds need no editor state, so the row's own action runs at once.
  if (std::holds_alternative<editor_kind::Toggle>(kind) || std::holds_alternative<editor_kind::FixedChoices>(kind)) {
    setting_row_action(app, screen, setting, value);
  } else if (const auto* choices = std::get_if<editor_kind::Choices>(&kind)) {
    if (name == "ask_model") start_chat_speed_probe(app);  // the built-in models' speed, measured once
    screen.edit = edit::Picking{initial_pick_index(choices->choices, value)};
  } else if (const auto* number = std::get_if<editor_kind::Number>(&kind)) {
    const std::optional<double> now = number_of(value);
    // The inverse of the scaling in typed_number_value: with a scale of 1000, a stored 2500 is
    // shown as 2.5. A value that is not a number opens an empty field.
    screen.edit = edit::Typing{now ? setting_number_text(*now / number->scale) : std::string()};
  } else if (std::holds_alternative<editor_kind::List>(kind)) {
    screen.edit = edit::ListEdit{};
  } else {
    screen.edit = edit::Typing{value.is_text() ? value.as_text() : std::string()};
  }
}

void typing_key(App& app, SettingsScreen& screen, const KeyChord& key, edit::Typing typing,
                const NamedSetting* setting, const SettingValue* value) {
  if (!setting || !value) return;
  const std::optional<char32_t> c = typed_character(key);
  // The first key decides what happens to the old value. With "14" in the field, typing 2 gives
  // "2", and Backspace empties it. Any other key only turns the flag off and is then handled as
  // usual, so a 2 typed after it gives "142".
  if (screen.replace_on_type) {
    screen.replace_on_type = false;
    if (c || key.key.kind == K::Backspace) {
      typing.buffer.clear();
      if (c) append_utf8(typing.buffer, *c);
      screen.edit = std::move(typing);
      return;
    }
  }
  if (plain_enter(key)) return commit_typing(app, screen, typing.buffer, *setting, *value);
  if (is_ctrl_u(key))
    typing.buffer.clear();
  else if (key.key.kind == K::Backspace)
    pop_last_character(typing.buffer);
  else if (c)
    append_utf8(typing.buffer, *c);
  screen.edit = std::move(typing);
}

void list_edit_key(App& app, SettingsScreen& screen, const KeyChord& key, edit::ListEdit list,
                   const NamedSetting* setting, const SettingValue* value) {
  if (!setting || !value) return;
  const std::string name(setting->name);
  std::vector<std::string> items = texts_of(*value);
  const std::vector<std::string> before = items;
  // Rows 0 to size-1 are the items and row size is the input line: with two items, index 2 is the
  // input. The items are read anew for each key, so an old index is first brought back into range.
  list.index = std::min(list.index, items.size());
  const bool on_input = list.index == items.size();
  if (plain_enter(key)) {
    if (on_input) {
      const std::string_view typed = trim(list.input);
      if (!typed.empty()) {
        std::string item = is_pattern_list(name) ? std::string(typed) : folder_item(app, typed);
        if (std::find(items.begin(), items.end(), item) == items.end()) {
          items.push_back(std::move(item));
          // Keeps the cursor on the input line, which has moved down by one: with two items it was
          // row 2, and after the addition row 2 is the new item.
          list.index = items.size();
        }
      }
      // The input is emptied even when the item was blank or already in the list.
      list.input.clear();
    }
  } else if (key.key.kind == K::Backspace) {
    // Backspace and typed characters change the input text wherever the cursor stands; only Delete
    // acts on an item.
    pop_last_character(list.input);
  } else if (key.key.kind == K::Delete) {
    if (!on_input) items.erase(items.begin() + static_cast<std::ptrdiff_t>(list.index));
  } else if (key.key.kind == K::Up) {
    if (list.index > 0) --list.index;
  } else if (key.key.kind == K::Down) {
    if (list.index < items.size()) ++list.index;
  } else if (const std::optional<char32_t> c = typed_character(key)) {
    append_utf8(list.input, *c);
  }
  list.index = std::min(list.index, items.size());
  // Stored before saving, so that nothing here overwrites what the save may put on the screen.
  screen.edit = std::move(list);
  if (items == before) return;
  SettingValue::List saved;
  for (std::string& item : items) saved.emplace_back(std::move(item));
  save_setting_changes(app, screen, {{name, SettingValue(std::move(saved))}});
}

void picking_key(App& app, SettingsScreen& screen, const KeyChord& key, edit::Picking picking,
                 const NamedSetting* setting, const SettingValue* value) {
  if (!setting || !value) return;
  const std::string name(setting->name);
  std::optional<std::vector<Choice>> choices = setting_choices(name, app.looks().config);
  if (!choices || choices->empty()) return;
  const std::size_t last = choices->size() - 1;
  if (plain_enter(key)) {
    // The list is made anew for each key and may have become shorter, so the index is held to the
    // last entry. The marker values are dealt with first, because they must not be saved as the
    // setting.
    const Choice& chosen = (*choices)[std::min(picking.index, last)];
    if (chosen.value == kHeadChoice) {
      screen.edit = picking;
      return;
    }
    if (chosen.value == kOtherChoice) {
      // The pick list gives way to a text field holding the current text, which the first typed
      // character replaces; Enter there goes through commit_typing.
      screen.edit = edit::Typing{value->is_text() ? value->as_text() : std::string()};
      screen.replace_on_type = true;
      return;
    }
    if (chosen.value == kSetupChoice) {
      if (!request_search_setup(app)) {
        screen.message = app.input().status_line.value_or(std::string());
        screen.message_is_error = true;
      }
      return;
    }
    if (name == "ask_model" && builtin_chat_model_missing(chosen.value)) {
      // The download runs in the terminal with its progress; nothing is
      // saved here. This build has no download yet.
      screen.message = tr("tui.not_yet", {{"action", tr("settings.model_download")}});
      screen.message_is_error = true;
      return;
    }
    if (value->is_text() && value->as_text() == chosen.value) return;
    save_setting_changes(app, screen, {{name, SettingValue(chosen.value)}});
    return;
  }
  long step = 0;
  switch (key.key.kind) {
    case K::Up: step = -1; break;
    case K::Down: step = 1; break;
    case K::PageUp: step = -10; break;
    case K::PageDown: step = 10; break;
    default: break;
  }
  if (step != 0) {
    // Signed arithmetic, because an unsigned index would wrap below zero: PageUp from 4 gives -6,
    // which is held at 0. Only the lower end is bounded here; the direction of travel goes along
    // to skip_heading_choices.
    const long moved = std::max(0L, static_cast<long>(picking.index) + step);
    picking.index = skip_heading_choices(*choices, static_cast<std::size_t>(moved), step > 0 ? 1 : -1);
  }
  // Keys that do not move the cursor also end here, and the list stays open unchanged.
  screen.edit = picking;
}

void confirm_changes_key(App& app, SettingsScreen& screen, const KeyChord& key, edit::ConfirmChanges question) {
  // Calls commit_setting_changes, not save_setting_changes like the other editors, since the
  // question has now been answered. Any other key puts the question back.
  if (plain_enter(key)) return commit_setting_changes(app, screen, question.changes);
  screen.edit = std::move(question);
}

}  // namespace quendral

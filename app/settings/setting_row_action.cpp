/*
 * Works out the value that follows the current one for the setting's editor kind and saves it as a
 * change of one setting. Numbers, lists and free text have no next value: `next` stays empty and
 * nothing is saved.
 */
#include "app/settings/setting_row_action.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/settings/setting_editors.h"
#include "app/settings/setting_save.h"
#include "app/shell/app.h"
#include "app/shell/chat_speed_probe.h"
#include "app/shell/looks.h"

namespace quendral {

void setting_row_action(App& app, SettingsScreen& screen, const NamedSetting& setting, const SettingValue& value) {
  const std::string name(setting.name);
  const SettingEditorKind kind = setting_editor_kind(name, app.looks().config, value);
  std::optional<SettingValue> next;
  if (const auto* choices = std::get_if<editor_kind::Choices>(&kind)) {
    if (name == "ask_model" || name == "ask_code_model") {
      if (name == "ask_model") start_chat_speed_probe(app);  // the built-in models' speed, measured once
      screen.edit = edit::Picking{initial_pick_index(choices->choices, value)};
      return;
    }
    // The next entry that is a value: headings and the markers ("another
    // value", "set up") never become one.
    const std::vector<Choice>& list = choices->choices;
    const std::optional<std::size_t> at = choice_position(list, value);
    // In a list of 4, a value at 3 wraps to (3 + 1) % 4 = 0; a value not in the list also starts
    // at 0. An empty list never reaches the modulo, since no position is found in it.
    const std::size_t from = at ? (*at + 1) % list.size() : 0;
    // One full round at most, ending on the current entry itself, so a list holding nothing but
    // headings and markers ends without a change.
    for (std::size_t step = 0; step < list.size() && !next; ++step) {
      const Choice& c = list[(from + step) % list.size()];
      if (!c.value.starts_with('\x01')) next = SettingValue(c.value);
    }
  } else if (std::holds_alternative<editor_kind::Toggle>(kind)) {
    // A value that is not a boolean counts as off and becomes true.
    next = SettingValue(!(value.is_bool() && value.as_bool()));
  } else if (const auto* two = std::get_if<editor_kind::FixedChoices>(&kind)) {
    // Anything but the first text, an unknown value included, switches to the first.
    const bool first = value.is_text() && value.as_text() == two->first;
    next = SettingValue(std::string(first ? two->second : two->first));
  }
  if (next) save_setting_changes(app, screen, {{name, std::move(*next)}});
}

}  // namespace quendral

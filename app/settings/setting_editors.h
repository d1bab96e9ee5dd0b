#pragma once
// How each named setting is changed: flipped, switched between two texts,
// picked from its choices, typed as a number within its range, edited as a
// list, or typed as free text; where the picker's highlight starts, and how
// a number is written.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/settings/settings_screen.h"
#include "core/config/config.h"

namespace quendral {

namespace editor_kind {
struct Toggle {};
struct FixedChoices {
  std::string_view first;
  std::string_view second;
};
struct Choices {
  std::vector<Choice> choices;
};
struct Number {
  double min = 0;
  double max = 0;
  double scale = 1;
};
struct List {};
struct Text {};
}  // namespace editor_kind

using SettingEditorKind = std::variant<editor_kind::Toggle, editor_kind::FixedChoices, editor_kind::Choices,
                                       editor_kind::Number, editor_kind::List, editor_kind::Text>;

// The range of one of the thirteen number settings, or none.
std::optional<editor_kind::Number> number_range(std::string_view name);

// The name tables come first: a number setting holding a boolean is still a Number.
SettingEditorKind setting_editor_kind(std::string_view name, const Config& config, const SettingValue& value);

// Whether setting_editor_kind gives Choices, told without making the list.
bool setting_picks_from_choices(std::string_view name, const SettingValue& value);

// A number as the Settings screen shows it: rounded to two decimals, a whole
// number without a decimal point, any other in its shortest form.
std::string setting_number_text(double number);

// Where the current text value stands among the choices, or none.
std::optional<std::size_t> choice_position(const std::vector<Choice>& choices, const SettingValue& value);

// `index` clamped to the list and moved over headings in `direction` (+1, -1),
// the other way when none is left that way.
std::size_t skip_heading_choices(const std::vector<Choice>& choices, std::size_t index, int direction);

// Where the picker's highlight starts.
std::size_t initial_pick_index(const std::vector<Choice>& choices, const SettingValue& value);

}  // namespace quendral

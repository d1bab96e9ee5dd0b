/*
 * Sorts a setting into an editor by its name and current value, and supplies what the editor
 * needs: a number's range, the place of a value among the choices, a highlight that avoids
 * headings. The order of the tests is the rule: number names, two-text names, the value's type,
 * the choice list, and free text when nothing matched. setting_editor_kind and
 * setting_picks_from_choices share the tests made before the choice list, so a new early kind
 * belongs in kind_before_choices.
 */
#include "app/settings/setting_editors.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/settings/setting_choices.h"
#include "core/extract/number_format.h"

namespace quendral {

namespace {

struct NumberRow {
  std::string_view name;
  editor_kind::Number range;
};

// The size must follow the rows: one too many fails to compile, while one too few leaves a row
// with an empty name and a 0 to 0 range.
constexpr std::array<NumberRow, 13> kNumberRows{{
    {"font_size", {9, 28, 1}},
    {"line_height", {1.2, 3, 1}},
    {"max_results", {10, 1'000'000, 1}},
    {"ask_context", {2048, 131'072, 1}},
    {"text_max_size", {1, 4096, 1'048'576}},
    {"preview_timeout", {10, 3600, 1}},
    {"chess_engine_time", {100, 60'000, 1}},
    {"chess_review_time", {100, 10'000, 1}},
    {"chess_engine_lines", {1, 5, 1}},
    {"chess_engine_depth", {1, 99, 1}},
    {"chess_review_depth", {1, 99, 1}},
    {"chess_engine_nodes", {1000, 10'000'000'000.0, 1}},
    {"chess_review_nodes", {1000, 10'000'000'000.0, 1}},
}};

bool is_heading(const Choice& c) { return c.value == kHeadChoice; }

// The kinds that the name tables and the value decide before a choice list is
// looked for: a number setting holding a boolean is still a Number.
std::optional<SettingEditorKind> kind_before_choices(std::string_view name, const SettingValue& value) {
  if (auto range = number_range(name)) return *range;
  if (name == "search_cloud") return editor_kind::FixedChoices{"all", "local-only"};
  if (name == "meaning_device") return editor_kind::FixedChoices{"cpu", "auto"};
  if (value.is_bool()) return editor_kind::Toggle{};
  if (value.is_list()) return editor_kind::List{};
  return std::nullopt;
}

}  // namespace

std::optional<editor_kind::Number> number_range(std::string_view name) {
  for (const NumberRow& row : kNumberRows)
    if (row.name == name) return row.range;
  return std::nullopt;
}

SettingEditorKind setting_editor_kind(std::string_view name, const Config& config, const SettingValue& value) {
  if (auto kind = kind_before_choices(name, value)) return *kind;
  if (auto choices = setting_choices(name, config)) return editor_kind::Choices{std::move(*choices)};
  return editor_kind::Text{};
}

bool setting_picks_from_choices(std::string_view name, const SettingValue& value) {
  return !kind_before_choices(name, value) && has_setting_choices(name);
}

// Rounds by way of hundredths: 1.256 becomes 125.6, then 126, and is written as 1.26.
std::string setting_number_text(double number) { return number_text(std::round(number * 100) / 100); }

std::optional<std::size_t> choice_position(const std::vector<Choice>& choices, const SettingValue& value) {
  if (!value.is_text()) return std::nullopt;
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].value == value.as_text()) return i;
  return std::nullopt;
}

// The index is signed so that the walk can step below 0 and end. With heading, A, heading and
// index 2 going +1, the first way runs off the end and the second finds A at 1. A list of headings
// alone gives back the clamped start. `direction` must not be 0, or the walk would never leave a
// heading.
std::size_t skip_heading_choices(const std::vector<Choice>& choices, std::size_t index, int direction) {
  if (choices.empty()) return 0;
  const long start = static_cast<long>(std::min(index, choices.size() - 1));
  const long size = static_cast<long>(choices.size());
  for (int way : {direction, -direction}) {
    for (long i = start; i >= 0 && i < size; i += way)
      if (!is_heading(choices[static_cast<std::size_t>(i)])) return static_cast<std::size_t>(i);
  }
  return static_cast<std::size_t>(start);
}

std::size_t initial_pick_index(const std::vector<Choice>& choices, const SettingValue& value) {
  if (choices.empty()) return 0;
  std::size_t start = 0;
  if (auto at = choice_position(choices, value)) {
    start = *at;
  } else if (value.is_text() && !value.as_text().empty()) {
    // A text that is not among the choices was typed by hand, so the highlight goes to the row for
    // another value; without such a row it stays at the top.
    for (std::size_t i = 0; i < choices.size(); ++i)
      if (choices[i].value == kOtherChoice) start = i;
  }
  // Row 0 may be a heading, so even the default start has to be moved.
  return skip_heading_choices(choices, start, +1);
}

}  // namespace quendral

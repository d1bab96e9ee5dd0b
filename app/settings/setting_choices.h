#pragma once
// The choice lists of the settings that take one of a fixed or discovered
// set of values. Nothing here probes anything: the lists are built while
// drawing too.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings/settings_screen.h"
#include "core/config/config.h"

namespace quendral {

// The list of `name`, or none for a setting without one (it is typed).
std::optional<std::vector<Choice>> setting_choices(std::string_view name, const Config& config);

// Whether `name` is picked from a list, without making the list.
bool has_setting_choices(std::string_view name);

// The label of `value` in the list of `name` (the first entry holding it),
// or none when no entry does.
std::optional<std::string> setting_choice_label(std::string_view name, const Config& config, const std::string& value);
// The same in a list already made.
std::optional<std::string> choice_label(const std::vector<Choice>& choices, const std::string& value);

// A fixed table: a label with a "." is a catalog key, any other stands as it is.
std::vector<Choice> static_choices(std::initializer_list<std::pair<std::string_view, std::string_view>> table);

// "auto" with `automatic`, then one entry per language of the table.
std::vector<Choice> language_choices(std::string automatic);

// The built-in themes by group, then the user's own (a name of a built-in
// theme is listed once, under its group).
std::vector<Choice> theme_choices(const Config& config);

// The git tools found here, after the automatic entry and before "another command".
std::vector<Choice> git_tool_choices();

}  // namespace quendral

#pragma once
// The label of a setting's value as its choice list names it ("Installed
// programs first" for preview_prefer "local"), for the screens that show a
// value outside the Settings screen's own rows.

#include <string>
#include <string_view>

namespace quendral {

// The label the setting's choices (over the default configuration) give to
// `value`; `value` itself when they do not list it or the setting has none.
std::string choice_label(std::string_view setting, std::string_view value);

}  // namespace quendral

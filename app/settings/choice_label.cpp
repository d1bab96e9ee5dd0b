/*
 * Scans the choices made for the default configuration on each call; the first choice with an
 * equal value wins.
 */
#include "app/settings/choice_label.h"

#include "app/settings/setting_choices.h"
#include "core/config/config.h"

namespace quendral {

std::string choice_label(std::string_view setting, std::string_view value) {
  if (std::optional<std::vector<Choice>> choices = setting_choices(setting, default_config()))
    for (const Choice& choice : *choices)
      if (choice.value == value) return choice.label;
  return std::string(value);
}

}  // namespace quendral

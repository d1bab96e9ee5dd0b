/*
 * Looks for the lower-cased query as a substring in four lower-cased texts of each named setting,
 * and returns pointers into NAMED_SETTINGS rather than copies.
 */
#include "app/settings/find_settings.h"

#include <algorithm>
#include <string>

#include "core/i18n/render.h"
#include "core/text/unicode_case.h"
#include "core/text/white_space.h"

namespace quendral {

std::vector<const NamedSetting*> find_settings(std::string_view query) {
  std::vector<const NamedSetting*> found;
  const std::string needle = lower_case(trim_white_space(query));
  // The empty string is found in any text, so without this return a blank query would list the
  // whole table.
  if (needle.empty()) return found;
  for (const NamedSetting& s : NAMED_SETTINGS) {
    const std::string texts[] = {lower_case(render(setting_label(s.name))), lower_case(render(setting_hint(s.name))),
                                 lower_case(s.name), lower_case(s.dotted_key())};
    if (std::any_of(std::begin(texts), std::end(texts),
                    [&](const std::string& t) { return t.find(needle) != std::string::npos; }))
      found.push_back(&s);
  }
  return found;
}

}  // namespace quendral

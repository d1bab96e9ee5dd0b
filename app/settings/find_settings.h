#pragma once
// The search through the named settings by the words the Settings screen
// shows for them.

#include <string_view>
#include <vector>

#include "core/config/named_settings.h"

namespace quendral {

// The rows whose label, hint, name or dotted key path holds the query
// (trimmed of white space, compared in lower case), in table order. Labels
// and hints are read in the UI language. A blank query finds nothing.
std::vector<const NamedSetting*> find_settings(std::string_view query);

}  // namespace quendral

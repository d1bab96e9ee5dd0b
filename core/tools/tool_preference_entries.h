#pragma once
// The entries of the old [preview] prefer_tool table, keyed by tool or by
// kind, as entries of [preview.tools]: always under the kind's id, and only
// with a mode of "local", "container" or "off".

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quendral {

// (key, its value when it is a text) in the old table's order.
using OldToolPreference = std::pair<std::string, std::optional<std::string>>;

// (kind id, mode) per accepted entry, in input order: "ffmpeg" gives
// "video", "ghostscript" "postscript"; unknown keys and other values go.
std::vector<std::pair<std::string, std::string>> tool_preference_entries(const std::vector<OldToolPreference>& entries);

// The kind id that a tool or kind name stands for, for the start-up's move
// of the old table; none for a name of no kind.
std::optional<std::string> tool_kind_of_name(std::string_view name);

}  // namespace quendral

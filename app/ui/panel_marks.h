#pragma once
// The two-column mark in front of a panel entry: its state in a folder
// comparison, else its version-control state, else the cloud glyph for a
// file whose content is elsewhere.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/compare/folder_entry_state.h"
#include "core/config/glyphs.h"
#include "core/config/theme.h"
#include "core/vcs/records.h"

namespace quendral {

// The state shown for `path`: its own, else that of the nearest parent inside
// `root` that is untracked or ignored (a file inside a folder that is merely
// modified shows nothing). None outside the status.
std::optional<vcs::PathStateKind> vcs_state_of(const std::unordered_map<std::string, vcs::PathState>& states,
                                              std::string_view root, std::string_view path);

// The glyph of a state and the theme role it is drawn in.
std::pair<std::string, const Style*> vcs_mark(vcs::PathStateKind state, const Glyphs& glyphs, const Theme& theme);

// The mark of a folder compare's state (as recorded, left to right) on the
// panel of `side`: "+" only here, "-" missing here, ">" newer here, "<"
// older here, "≠" different, "=" same.
std::pair<std::string, const Style*> compare_mark(FolderEntryState state, unsigned side, const Theme& theme);

}  // namespace quendral

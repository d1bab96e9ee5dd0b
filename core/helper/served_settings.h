#pragma once
// The settings a helper works by, as two short marks: a helper reads
// config.toml once, when it starts, and gives in its status which file it
// read and the mark of what it took from it, so that a program started
// after that file was changed by hand sees that the helper still running
// works by the old settings (other name roots, other folders left out …)
// and has it start again.

#include <filesystem>
#include <optional>
#include <string>

#include "core/config/search_config.h"
#include "core/helper/index_status.h"

namespace quendral::helper {

// The mark of what a helper reads from config.toml: every key of [search]
// but the Ask ones, which are the program's own, and [preview] `ebooks`,
// which its reading of e-books follows. Equal settings give equal marks;
// any other value of one of those keys, another mark.
std::string helper_settings_mark(const SearchConfig& search, bool ebooks);

// What a helper reads at its start from the config.toml at `file` (none:
// there is no such place): the marks of the path and of those settings.
SettingsRead settings_read(const std::optional<std::filesystem::path>& file, const SearchConfig& search,
                           bool ebooks);

// True when the helper whose status gives `served` read the same
// config.toml as `mine` and took other settings from it. A helper started
// on a config.toml of its own (another configuration folder) works by that
// file as it was meant to; a helper of a version that gives no marks is
// left as it is too.
bool serves_other_settings(const SettingsRead& mine, const std::optional<SettingsRead>& served);

}  // namespace quendral::helper

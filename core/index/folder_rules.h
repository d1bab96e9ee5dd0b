#pragma once
// Which folders the text index enters. A skipped folder's files are found by
// name only; build output and tool caches keep their archives closed.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/config/search_config.h"

namespace quendral {

// True for the program's own cache folder, a hidden folder, a name matching
// a `text_exclude` pattern, a `names_only` folder, and a folder holding a
// ".nosearch" entry or a "CACHEDIR.TAG" that begins with the Cache Directory
// Tagging signature. Paths are compared component by component.
bool is_skipped_folder(std::string_view folder, const SearchConfig& config);

// True for the folders where builds and tools keep what they make or fetch
// (".cache", "node_modules", "target" ...) and for the per-user data and
// cache folders.
bool is_build_or_cache_folder(std::string_view folder);

// A `text_exclude` pattern against a folder's name, character by character
// (Unicode scalar values, case kept): "*" any run, "?" one character.
bool text_exclude_matches(std::string_view pattern, std::string_view name);

// The program's cache folder as the rules see it: worked out once per
// process and kept; none when the platform has no cache folder.
const std::optional<std::filesystem::path>& program_cache_folder();

}  // namespace quendral

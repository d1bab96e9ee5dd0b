#pragma once
// Which entry turns a file into text, chosen by the file's name alone: game
// records by their compound endings, everything else by its extension. No
// entry means the file is read as plain text (or left out) by the caller.
// Nothing of the file is read; only ".cbt" asks whether a sibling exists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/games/game_file_kind.h"

namespace quendral {

// An entry: the file and the most bytes of it the caller wants read (all
// ones: no limit) in; its text, or none. Entries report no errors.
using ExtractorFn = std::optional<std::string> (*)(const std::string& path, std::uint64_t limit);

inline constexpr std::uint64_t NO_READ_LIMIT = UINT64_MAX;

// The entry for the file, or none.
std::optional<ExtractorFn> extractor_for(std::string_view path);

}  // namespace quendral

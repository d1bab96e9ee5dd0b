#pragma once
// One line of a staging journal: the folder's path, kept byte for byte.
//
// A path that is valid UTF-8 is written as one JSON string, as journals have
// always held. A path with other bytes cannot be a JSON string without losing
// them, so it is written as the object {"bytes":"<hex>"} with its bytes in
// hexadecimal; older programs pass such a line over, and this one reads both.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The journal line for `folder`, without its line feed.
std::string temp_journal_line(const std::filesystem::path& folder);

// The folder a journal line names (a final CR allowed), or none for a line
// that is neither form.
std::optional<std::filesystem::path> read_temp_journal_line(std::string_view line);

}  // namespace quendral

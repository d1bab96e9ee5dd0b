#pragma once
// A relative path found in a file (an archive member, a checksum-list
// entry) taken apart so that it can be followed one name at a time from a
// folder without ever leaving it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// The normal names of a "/"-separated path, or none when it is absolute,
// empty or holds ".." (empty and "." components are dropped; a path of
// nothing else is none too).
std::optional<std::vector<std::string>> contained_path_parts(std::string_view path);

}  // namespace quendral

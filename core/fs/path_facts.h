#pragma once
// Quick facts of a path, each from one look at it: whether something stands
// there, whether it is a folder, whether two paths are one file, and its last
// normal name.

#include <filesystem>
#include <optional>
#include <string>

namespace quendral {

// Something stands at the path (a dangling link too): links not followed.
bool stands(const std::filesystem::path& path);
// The path, links followed, is a folder.
bool is_folder(const std::filesystem::path& path);
// Both paths stand and are the same file (device and inode, links not
// followed).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);
// The last normal name of a path ("a/b/" and "a/b/." give "b"); none for a
// root, ".", ".." or an empty path.
std::optional<std::string> last_name(const std::filesystem::path& path);

}  // namespace quendral

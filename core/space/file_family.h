#pragma once
// The ten file families of the Space view, told by a file's extension
// alone: they colour the treemap and group the By type list. The colours
// are fixed and do not follow the theme.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/space/space_tree.h"

namespace quendral {

enum class FileFamily : std::uint8_t { Image, Video, Audio, Archive, Document, Code, Data, Program, Disk, Other };

inline constexpr std::size_t kFileFamilies = 10;

// The catalog key of the family's name ("space.family_image").
std::string_view file_family_key(FileFamily family);
// The family's colour, "#rrggbb".
std::string_view file_family_colour(FileFamily family);

// The node's extension: empty for folders and other disks, and for names
// without a dot after their first character or ending in one; else what
// follows the last dot, in lower case.
std::string extension_of_node(const SpaceTree& tree, SpaceIndex node);
// The extension of a file name, by the same rule.
std::string extension_of_name(std::string_view name);

FileFamily family_of_extension(std::string_view extension);
FileFamily family_of_node(const SpaceTree& tree, SpaceIndex node);

// Red, green and blue of "#rrggbb" (leading "#" skipped); black when the
// six characters are not all hexadecimal digits.
std::array<std::uint8_t, 3> parse_palette_colour(std::string_view text);

}  // namespace quendral

#pragma once
// The seven formats Pack writes, told by the ending of the target's name:
// which format a name ends in, the name with the next (or previous)
// format's ending, and the folder an archive is unpacked into.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

struct PackFormat {
  std::string_view id;
  std::vector<std::string_view> endings;  // the first is written on new names
  bool password = false;
};

const std::vector<PackFormat>& pack_formats();
const PackFormat* pack_format_of_name(std::string_view name);
std::string pack_target_name(std::string_view name, bool backwards);
std::filesystem::path extract_folder_for(const std::filesystem::path& archive,
                                         const std::filesystem::path& destination);

}  // namespace quendral

#pragma once
// How the store addresses paths: the stored form of a path, and the key
// range that selects everything under a folder ("path > low AND path < high",
// never a LIKE pattern, so the path index serves it).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral {

// The path rebuilt from its components: repeated separators, a trailing one
// and every "." but a leading one disappear; ".." stays. None when the path
// is not valid UTF-8, which is then never stored or looked up: what lies
// under such a name is counted in one row of the folder above it
// (rowless_entries_row, core/index/scan_folders.h).
std::optional<std::string> store_path_key(std::string_view path);

// (folder + "/", folder + "0") after every trailing "/" is removed: "0" comes
// right after "/", so exactly the paths below the folder lie between the two
// keys; the folder's own row does not. "/" gives ("/", "0").
struct KeyRange {
  std::string low;
  std::string high;
  bool operator==(const KeyRange&) const = default;
};
KeyRange path_range_keys(std::string_view folder);

// The key ranges of the folders, in their order (the pass's withheld
// folders: roots that could not be reached).
std::vector<KeyRange> root_range_keys(const std::vector<std::string>& folders);

}  // namespace quendral

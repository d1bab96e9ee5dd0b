#pragma once
// The records git writes about its objects: the entries of `git ls-tree -z
// -l` and the header lines of `git cat-file --batch`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral::vcs {

// One record of `git ls-tree -z -l`: mode, type, object id and size, a TAB
// and the path.
struct TreeRecord {
  std::string_view kind;  // "tree", "blob", "exec", "link" or "commit"
  std::string object;
  std::uint64_t size = 0;  // 0 when not a number
  std::string path;
  bool operator==(const TreeRecord&) const = default;
};

// None for a record that is not valid UTF-8, has no TAB or fewer than four
// words before it.
std::optional<TreeRecord> parse_tree_record(std::string_view record);

// Every readable record of `git ls-tree -z` output, in git's order.
std::vector<TreeRecord> parse_tree_records(std::string_view output);

// The size in a header line of `git cat-file --batch` (object id, type,
// size); none when the third word is missing or not a number.
std::optional<std::uint64_t> batch_header_size(std::string_view line);

}  // namespace quendral::vcs

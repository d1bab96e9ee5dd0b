#pragma once
// The long-files rule, `helper::Rule`: which long files search keeps whole
// (all of their text, a passage for every part) rather than sampled (the
// first 4 MB of text, at most 256 passages). It is a global choice and two
// lists of folders, as [search] long_files, long_files_everything and
// long_files_sample give them. `Cost` is what changing to another rule would
// cost, as the helper counts it.
//
// Written form: {"everything":false,"whole":[],"sample":[]}, all three
// members always, in that order. The store keeps the same text as its record
// of the rule in force.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/config/search_config.h"
#include "core/helper/json_value.h"
#include "core/helper/json_writer.h"

namespace quendral::helper {

struct Rule {
  bool everything = false;  // long files that neither list covers are kept whole
  std::vector<std::filesystem::path> whole;   // folders kept whole, in configuration order
  std::vector<std::filesystem::path> sample;  // folders sampled
  // Equal when "everything" is and both lists are, element by element, the
  // paths compared by their components ("/a/b/" is "/a/b").
  bool operator==(const Rule& other) const;
};

struct Cost {
  std::uint64_t files = 0;     // files newly kept whole
  std::uint64_t passages = 0;  // passages those files would gain
  std::uint64_t bytes = 0;     // estimated bytes more on disk
  std::uint64_t read = 0;      // bytes of files to read again
  std::uint64_t back = 0;      // files taken back to sampled that give room back
  std::uint64_t freed = 0;     // estimated bytes they give back
  bool operator==(const Cost&) const = default;
};

// The member `name` with the paths as an array of strings, in list order.
// Fails at the first path that is not UTF-8.
Result<void> write_path_list_field(JsonWriter& w, std::string_view name,
                                   std::span<const std::filesystem::path> paths);
// Fails, leaving the text unfinished, on a path that is not UTF-8.
Result<void> write_long_files_rule(const Rule& rule, JsonWriter& w);
void write_cost(JsonWriter& w, const Cost& cost);

Result<Rule> deserialize_long_files_rule(const JsonValue& v);
Result<Cost> deserialize_cost(const JsonValue& v);

// The rule in force: "everything" exactly when long_files reads
// "everything"; the two lists copied.
Rule long_files_rule_from_settings(const SearchConfig& search);

// Whether some folder of the list contains the path, comparing whole
// components (/a/b contains /a/b and /a/b/c, not /a/bc; empty entries
// contain nothing), and if so the largest component count among them.
std::optional<std::size_t> deepest_listed_folder(std::span<const std::filesystem::path> folders,
                                                 const std::filesystem::path& path);

// Whether the rule keeps the long files at `path` whole: the deeper of the
// two lists' covering folders decides, a tie samples, and a path neither
// list covers follows "everything".
bool keeps_whole(const Rule& rule, const std::filesystem::path& path);

}  // namespace quendral::helper

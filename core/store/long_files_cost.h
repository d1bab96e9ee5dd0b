#pragma once
// What a changed long-files rule would cost before it is applied: the files
// that would be read whole (and the passages, store bytes and reading that
// brings), and those that would go back to sampling (and the bytes freed).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/result.h"
#include "core/store/search_store.h"

namespace quendral {

// The long-files rule: long files in `whole` folders are read whole, in
// `sample` folders sampled (the deeper folder wins, a tie samples), and
// elsewhere read whole only with `everything`.
struct LongFilesRule {
  bool everything = false;
  std::vector<std::string> whole;
  std::vector<std::string> sample;
};

struct LongFilesCost {
  std::uint64_t files = 0;     // files that would be read whole
  std::uint64_t passages = 0;  // passages that would be added
  std::uint64_t bytes = 0;     // bytes the store would grow by
  std::uint64_t read = 0;      // bytes of files read again
  std::uint64_t back = 0;      // files that would return to sampling
  std::uint64_t freed = 0;     // bytes the store would shrink by
  bool operator==(const LongFilesCost&) const = default;
};

// True when no document extractor applies to the path: the file is read as
// plain text.
using PlainTextTest = std::function<bool(std::string_view path)>;

// None when the store's rows cannot be read.
std::optional<LongFilesCost> long_files_cost(const LongFilesRule& rule, SearchStore& store,
                                             const PlainTextTest& read_as_plain_text);

struct PlainFileRow {
  std::int64_t id = 0;
  std::string path;
  std::int64_t modified = 0;
  std::optional<std::int64_t> whole;
  std::int64_t size = 0;
  bool has_text = false;
};
// Plain files, without archive members and history entries.
Result<std::vector<PlainFileRow>> plain_file_rows(SearchStore& store);
// Files that reached the sample passage cap (256), with their counts.
Result<std::unordered_map<std::int64_t, std::int64_t>> capped_passage_counts(SearchStore& store);
// The stored text's length in bytes; 0 without a row or on error. Store
// lock held.
std::int64_t text_length(StoreConnection& connection, std::int64_t id);

struct FolderMatch {
  bool matched = false;
  std::size_t depth = 0;  // components of the deepest matching folder
  bool operator==(const FolderMatch&) const = default;
};
// Whether the path lies in one of the folders (the folder itself counts;
// empty entries are ignored).
FolderMatch deepest_folder_match(const std::vector<std::string>& folders, std::string_view path);

// Whether the rule reads the long files at `path` whole: the deeper covering
// folder of the two lists decides, a tie samples, and a path neither list
// covers follows `everything`.
bool rule_reads_whole(const LongFilesRule& rule, std::string_view path);

}  // namespace quendral

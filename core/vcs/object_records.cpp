/*
 * Turns git's text about its objects into values by cutting it at white space, TAB and NUL. The
 * list parser hands one NUL-ended piece at a time to the single-record parser and drops the pieces
 * that one refuses, so a bad record does not cost the rest.
 */
#include "core/vcs/object_records.h"

#include <vector>

#include "core/base/utf8.h"
#include "core/text/white_space.h"
#include "core/vcs/decimal.h"

namespace quendral::vcs {

std::optional<TreeRecord> parse_tree_record(std::string_view record) {
  if (!is_valid_utf8(record)) return std::nullopt;
  // The first TAB ends the fixed words; later TABs, and spaces, stay part of the path.
  const std::size_t tab = record.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  const std::vector<std::string_view> words = split_at_white_space(record.substr(0, tab));
  if (words.size() < 4) return std::nullopt;
  TreeRecord out;
  const std::string_view mode = words[0];
  const std::string_view type = words[1];
  if (type == "tree")
    out.kind = "tree";
  else if (type == "blob")
    out.kind = mode == "120000" ? "link" : mode == "100755" ? "exec" : "blob";
  else
    out.kind = "commit";
  out.object = std::string(words[2]);
  // git prints "-" as the size of a tree, which becomes 0 here.
  out.size = unsigned_decimal(words[3]).value_or(0);
  out.path = std::string(record.substr(tab + 1));
  return out;
}

std::vector<TreeRecord> parse_tree_records(std::string_view output) {
  std::vector<TreeRecord> out;
  while (!output.empty()) {
    const std::size_t nul = output.find('\0');
    // Without a closing NUL the last piece runs to the end of the text and is still read.
    if (std::optional<TreeRecord> record = parse_tree_record(output.substr(0, nul))) out.push_back(std::move(*record));
    output = nul == std::string_view::npos ? std::string_view() : output.substr(nul + 1);
  }
  return out;
}

std::optional<std::uint64_t> batch_header_size(std::string_view line) {
  const std::vector<std::string_view> words = split_at_white_space(line);
  // For an object it does not have, git answers with the id and "missing": two words, so no size.
  if (words.size() < 3) return std::nullopt;
  return unsigned_decimal(words[2]);
}

}  // namespace quendral::vcs

/*
 * Reads a branch-list line by cutting it at 0x1f and taking each field by position, so the indexes
 * must follow the field order of git's format. The tracking field is cut again at ", " for its two
 * counts. The name functions work on shown entries instead and cut at the first space.
 */
#include "core/vcs/branch_lines.h"

#include "core/text/white_space.h"
#include "core/vcs/decimal.h"

namespace quendral::vcs {

// The pieces are views into `text`, which must outlive them. `separator` must not be empty, or the
// loop would not advance.
std::vector<std::string_view> split_at(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    std::size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + separator.size());
  }
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::uint32_t track_count(std::string_view track, std::string_view word) {
  for (std::string_view piece : split_at(track, ", ")) {
    if (!piece.starts_with(word)) continue;
    std::optional<std::uint64_t> n = unsigned_decimal(trim_white_space(piece.substr(word.size())));
    if (n && *n <= UINT32_MAX) return static_cast<std::uint32_t>(*n);
  }
  return 0;
}

std::optional<BranchRow> parse_branch_line(std::string_view line) {
  std::vector<std::string_view> f = split_at(line, "\x1f");
  // A subject holding 0x1f itself would make a ninth piece, and its line is dropped.
  if (f.size() != 8) return std::nullopt;
  const std::string_view ref = f[1];
  if (ref.size() < 11) return std::nullopt;
  BranchRow row;
  if (ref.starts_with("refs/remotes/")) {
    if (!f[6].empty()) return std::nullopt;  // a remote's symbolic HEAD
    row.remote = true;
    row.name = ref.substr(13);
  } else if (ref.starts_with("refs/heads/")) {
    row.name = ref.substr(11);
  } else {
    return std::nullopt;
  }
  row.current = f[0] == "*";
  row.commit = f[2];
  row.time = unsigned_decimal(f[3]).value_or(0);
  row.author = f[4];
  row.ahead = track_count(f[5], "ahead ");
  row.behind = track_count(f[5], "behind ");
  row.subject = f[7];
  return row;
}

std::string branch_name_of_line(std::string_view text) {
  while (text.starts_with("* ")) text.remove_prefix(2);
  return std::string(text.substr(0, text.find(' ')));
}

std::string branch_name_from_label(std::string_view entry) {
  // Cut first, then turned back: "* fix∕a 12" gives "fix∕a", then "fix/a".
  return replace_all(branch_name_of_line(entry), kDivisionSlash, "/");
}

}  // namespace quendral::vcs

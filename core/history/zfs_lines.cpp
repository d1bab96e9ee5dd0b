// Reading the lines of zfs's snapshot list.

#include "core/history/zfs.h"
#include "core/text/white_space.h"
#include "core/vcs/decimal.h"

namespace quendral::history {

namespace {

// The next tab-separated field of `rest` (which moves past it), trimmed and
// read as a number.
std::optional<std::uint64_t> next_number_field(std::string_view& rest) {
  const std::size_t tab = rest.find('\t');
  const std::string_view field = rest.substr(0, tab);
  // Once the last field is taken the rest is empty, so further calls read an empty field instead
  // of running past the line.
  rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
  return vcs::unsigned_decimal(trim_white_space(field));
}

}  // namespace

std::optional<ZfsSnapshot> zfs_snapshot_of_line(std::string_view line, std::string_view dataset) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t tab = line.find('\t');
  const std::string_view full = line.substr(0, tab);
  // The size test keeps the index in range, and the "@" must follow the dataset's name directly.
  // For "tank/home", "tank/home@daily" passes while "tank/homes@daily" and "tank/home/sub@daily"
  // are rejected.
  if (full.size() <= dataset.size() || full.substr(0, dataset.size()) != dataset || full[dataset.size()] != '@')
    return std::nullopt;
  std::string_view rest = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
  ZfsSnapshot snapshot;
  snapshot.name = std::string(full.substr(dataset.size() + 1));
  std::optional<std::uint64_t> creation = next_number_field(rest);
  // The list is ordered by creation, so a line without it is dropped; an unreadable size merely
  // counts as 0.
  if (!creation) return std::nullopt;
  snapshot.creation = *creation;
  // The calls must follow the column order, as each one moves rest on by a field.
  snapshot.used = next_number_field(rest).value_or(0);
  snapshot.refer = next_number_field(rest).value_or(0);
  return snapshot;
}

}  // namespace quendral::history

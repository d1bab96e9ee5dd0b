/*
 * Turns log lines whose fields are separated by 0x1F into commit rows, and a row into its short
 * summary. Both parsers cut the text with string views, refuse it when the time is missing, not a
 * number or above INT64_MAX, and only then copy the fields into the row. Bytes that are not valid
 * UTF-8 are mended before the cutting, so the views must not outlive the mended text.
 */
#include "core/vcs/commit_row.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/base/utf8.h"
#include "core/text/white_space.h"
#include "core/vcs/decimal.h"

namespace quendral::vcs {

std::optional<CommitRow> parse_commit_row(std::string_view line) {
  const std::string text = to_valid_utf8(line);
  const std::string_view all = text;
  const std::size_t first = all.find('\x1f');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = all.find('\x1f', first + 1);
  if (second == std::string_view::npos) return std::nullopt;  // the time must be followed by a separator
  std::optional<std::uint64_t> time = unsigned_decimal(all.substr(first + 1, second - first - 1));
  if (!time || *time > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;

  CommitRow row;
  // Leading 0x1E and newline bytes would otherwise become part of the id and spoil every
  // comparison with it.
  std::string_view id = all.substr(0, first);
  while (!id.empty() && (id.front() == '\x1e' || id.front() == '\n')) id.remove_prefix(1);
  row.id = std::string(id);
  row.time = static_cast<std::int64_t>(*time);
  const std::size_t third = all.find('\x1f', second + 1);
  // Without a third separator the author runs to the end of the line and the subject stays empty.
  row.author = std::string(all.substr(second + 1, third == std::string_view::npos ? std::string_view::npos
                                                                                    : third - second - 1));
  if (third != std::string_view::npos) row.subject = std::string(all.substr(third + 1));
  return row;
}

CommitSummary commit_summary_of(const CommitRow& row) {
  // A negative time becomes 0, since the cast to unsigned would turn -1 into a huge number.
  return CommitSummary{row.author, row.id.substr(0, 7), row.subject, static_cast<std::uint64_t>(std::max<std::int64_t>(row.time, 0))};
}

std::optional<CommitRow> parse_graph_record(std::string_view record) {
  // Nearly every record is valid UTF-8 and is read where it lies; only the
  // others are copied to be mended.
  std::string mended;
  std::string_view rest = record;
  if (!is_valid_utf8(record)) {
    mended = to_valid_utf8(record);
    rest = mended;
  }
  while (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  std::array<std::string_view, 7> fields;
  std::size_t count = 0;
  while (count < 6) {
    const std::size_t sep = rest.find('\x1f');
    if (sep == std::string_view::npos) break;
    fields[count++] = rest.substr(0, sep);
    rest.remove_prefix(sep + 1);
  }
  fields[count++] = rest;  // the subject, or the last field of a short record
  // Five separators are enough, as the subject may be missing; a record that ends before the side
  // mark is refused. With six, the subject takes all that is left, further separators included.
  if (count < 6) return std::nullopt;
  std::optional<std::uint64_t> time = unsigned_decimal(fields[1]);
  if (!time || *time > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;

  CommitRow row;
  row.id = std::string(fields[0]);
  row.time = static_cast<std::int64_t>(*time);
  row.author = std::string(fields[2]);
  for (std::string_view parent : split_at_white_space(fields[3])) row.parents.emplace_back(parent);
  std::string_view refs = fields[4];
  // "main, tag: v1" gives the refs "main" and "tag: v1"; empty pieces are dropped.
  while (!refs.empty()) {
    const std::size_t sep = refs.find(", ");
    const std::string_view ref = refs.substr(0, sep);
    if (!ref.empty()) row.refs.emplace_back(ref);
    if (sep == std::string_view::npos) break;
    refs.remove_prefix(sep + 2);
  }
  row.side = fields[5] == "<" ? CommitSide::Ahead : fields[5] == ">" ? CommitSide::Behind : CommitSide::Neither;
  if (count == 7) row.subject = std::string(fields[6]);
  return row;
}

}  // namespace quendral::vcs

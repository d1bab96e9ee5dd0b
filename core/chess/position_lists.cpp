/*
 * Walks a text line by line, skipping blank lines and "#" comments, and splits each other line
 * into a position and its operations. A line that does not read as a position still gives an item,
 * without one, and uses up the limit.
 */
#include "core/chess/position_lists.h"

#include <vector>

#include "core/chess/position_keys.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

bool is_u32_number(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  // Ten digits at most keep `v` far from overflow before the final range test.
  if (s.empty() || s.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v <= UINT32_MAX;
}

std::string joined(const std::vector<std::string_view>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += words[i];
  }
  return out;
}

}  // namespace

std::optional<PositionLine> PositionLines::next() {
  while (left_ > 0 && !done_) {
    const std::size_t nl = rest_.find('\n');
    std::string_view line = rest_.substr(0, nl);
    if (nl == std::string_view::npos) done_ = true;
    else rest_.remove_prefix(nl + 1);
    // A newline at the very end starts no further line.
    if (done_ && line.empty()) break;
    ++line_;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space(line);
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> fields = split_at_white_space(line);
    std::size_t n = std::min<std::size_t>(fields.size(), 4);
    // Fields five and six belong to the position only when both are counters; in an EPD line they
    // are already operations.
    if (fields.size() >= 6 && is_u32_number(fields[4]) && is_u32_number(fields[5])) n = 6;
    PositionLine item;
    item.line = line_;
    if (const auto position = parse_fen(joined(fields, 0, n))) item.position = position->fen();
    item.operations = joined(fields, n, fields.size());
    --left_;
    return item;
  }
  return std::nullopt;
}

}  // namespace quendral::chess

/*
 * Turns the bytes hg prints into lines, fields and rows, and checks or rewrites names and
 * revisions before they go into an hg command. The row parsers make the text valid UTF-8 before
 * they split it at 0x1F, the separator between fields. A record with too few fields gives no row
 * instead of an error, so one bad record does not spoil a listing. No state is kept between calls.
 */
#include "core/vcs/hg_lines.h"

#include <algorithm>

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"
#include "core/text/white_space.h"
#include "core/vcs/decimal.h"

namespace quendral::vcs {

namespace {

// The colon is refused along with the blanks, since hg reads it as a range of revisions.
bool is_control_or_space(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == U':' || is_white_space(c);
}

}  // namespace

// The lines of hg's output, without a trailing "\r".
std::vector<std::string> tool_output_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string text = to_valid_utf8(bytes);
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t nl = text.find('\n', from);
    std::string line = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  return lines;
}

// Splits at 0x1F into at most `n` fields, the last keeping the rest.
std::vector<std::string_view> unit_fields(std::string_view text, std::size_t n) {
  std::vector<std::string_view> out;
  // Fewer separators give fewer than `n` fields, so callers check the size.
  while (out.size() + 1 < n) {
    std::size_t at = text.find('\x1f');
    if (at == std::string_view::npos) break;
    out.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  out.push_back(text);
  return out;
}

// Compares the first two numbers after "version ": "(version 6.1.4)" gives 6 and 1 and passes,
// "5.3" fails, and so does a lone "5", which has no minor number.
bool hg_version_text_ok(std::string_view text) {
  const std::size_t at = text.find("version ");
  if (at == std::string_view::npos) return false;
  std::string_view part = text.substr(at + 8);
  part = part.substr(0, part.find("version "));
  std::vector<std::uint64_t> numbers;
  std::size_t i = 0;
  while (i < part.size() && numbers.size() < 2) {
    if (part[i] < '0' || part[i] > '9') {
      ++i;
      continue;
    }
    std::uint64_t n = 0;
    bool fits = true;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
      n = n * 10 + static_cast<unsigned>(part[i] - '0');
      if (n > UINT32_MAX) fits = false;
    }
    if (fits) numbers.push_back(n);
  }
  const std::uint64_t major = numbers.empty() ? 0 : numbers[0];
  return major > 5 || (major == 5 && numbers.size() > 1 && numbers[1] >= 4);
}

std::vector<BranchRow> parse_hg_branch_rows(std::string_view text, bool take_active) {
  std::vector<BranchRow> rows;
  for (const std::string& piece : tool_output_lines(text)) {
    std::vector<std::string_view> f;
    std::string_view rest = piece;
    while (f.size() < 5) {
      std::size_t at = rest.find('\x1f');
      if (at == std::string_view::npos) break;
      f.push_back(rest.substr(0, at));
      rest.remove_prefix(at + 1);
    }
    // Five separators are required; the sixth field, the subject, keeps any further 0x1F.
    if (f.size() < 5) continue;
    f.push_back(rest);
    BranchRow row;
    row.name = f[0];
    row.current = take_active && f[1] == "True";
    row.commit = f[2];
    // Only the part before the space counts: "1700000000 -3600" gives 1700000000. An unreadable
    // time becomes 0 and the row stays.
    row.time = unsigned_decimal(f[3].substr(0, f[3].find(' '))).value_or(0);
    row.author = f[4];
    row.subject = f[5];
    rows.push_back(std::move(row));
  }
  return rows;
}

bool hg_bookmark_name_ok(std::string_view name) {
  if (name.empty() || name.starts_with("-")) return false;
  bool all_digits = true;
  for (std::size_t at = 0; at < name.size();) {
    Utf8Sequence s = decode_utf8_at(name, at);
    if (s.length == 0) return false;
    if (is_control_or_space(s.code_point)) return false;
    all_digits &= s.code_point >= U'0' && s.code_point <= U'9';
    at += s.length;
  }
  // hg would take a name made only of digits for a revision number.
  return !all_digits;
}

// To hg a bare "1234" can mean the local revision number 1234; "id(1234)" matches only a commit
// whose hash starts that way.
std::string hg_rev_arg(std::string_view rev) {
  return all_hex_digits(rev) ? "id(" + std::string(rev) + ")" : std::string(rev);
}

std::optional<CommitRow> parse_hg_commit_row(std::string_view bytes) {
  const std::string text = to_valid_utf8(bytes);
  std::vector<std::string_view> f = unit_fields(text, 4);
  if (f.size() < 4) return std::nullopt;
  std::optional<std::uint64_t> time = unsigned_decimal(f[1].substr(0, f[1].find(' ')));
  // A larger value would not survive the cast to a signed time.
  if (!time || *time > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  CommitRow row;
  row.id = f[0];
  row.time = static_cast<std::int64_t>(*time);
  row.author = f[2];
  row.subject = f[3];
  return row;
}

// With the prefix "src/", "src/ui/a.cpp" gives "ui" and "src/b.cpp" gives "b.cpp"; a path outside
// the prefix gives nothing.
std::optional<std::string> entry_name_under(std::string_view prefix, std::string_view bytes) {
  const std::string text = to_valid_utf8(bytes);
  if (!std::string_view(text).starts_with(prefix)) return std::nullopt;
  std::string name = text.substr(prefix.size());
  name = name.substr(0, name.find('/'));
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace quendral::vcs

/*
 * Reads the text of a CVS Entries file, together with its log of later additions and removals,
 * into a list of files and folders, and turns the timestamps found there into seconds. Lines are
 * cut into views and split at slashes, and a line that does not fit is skipped rather than failing
 * the whole reading.
 */
#include <algorithm>
#include <array>

#include "core/text/white_space.h"
#include "core/vcs/civil_time.h"
#include "core/vcs/cvs_status.h"

namespace quendral::vcs {
namespace {

// Lines ended by "\n", a "\r" before it removed; no empty line after a final "\n".
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

// Empty fields are kept, so positions stay fixed, and the result holds at least one field, which
// is why callers may use front().
std::vector<std::string_view> split_fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    fields.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return fields;
    start = slash + 1;
  }
}

// Accepts only what can be a single path component, as the name comes from a text file and may be
// joined to a folder.
bool usable_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string_view::npos &&
         name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

bool parse_signed(std::string_view text, std::int64_t& out) {
  if (text.empty()) return false;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty()) return false;
  }
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Tested before multiplying, as signed overflow is undefined. With 922337203685477580 read so
    // far, a 7 still fits and gives INT64_MAX, while an 8 is refused. The value is never below
    // zero here, so negating it cannot overflow.
    if (value > (INT64_MAX - (c - '0')) / 10) return false;
    value = value * 10 + (c - '0');
  }
  out = negative ? -value : value;
  return true;
}

}  // namespace

std::vector<CvsEntryLine> cvs_entry_lines(std::string_view entries, std::string_view log) {
  std::vector<std::string_view> lines = text_lines(entries);
  std::vector<std::string_view> removed;
  for (std::string_view line : text_lines(log)) {
    if (line.size() < 2) continue;
    // "A " adds the rest of the line as an entry; "R " drops the lines equal to its rest, so the
    // whole line must match and not just the name.
    if (line.rfind("A ", 0) == 0) lines.push_back(line.substr(2));
    else if (line.rfind("R ", 0) == 0) removed.push_back(line.substr(2));
  }
  std::vector<CvsEntryLine> taken;
  for (std::string_view line : lines) {
    if (std::find(removed.begin(), removed.end(), line) != removed.end()) continue;
    CvsEntryLine entry;
    // "D/src////" gives the folder "src". A lone "D" has no slash and is skipped below.
    if (line.rfind("D/", 0) == 0) {
      const std::vector<std::string_view> fields = split_fields(line.substr(2));
      if (fields.front().empty()) continue;
      entry.folder = true;
      entry.name = fields.front();
    } else if (!line.empty() && line.front() == '/') {
      const std::vector<std::string_view> fields = split_fields(line.substr(1));
      // Name, revision and timestamp must be there; "/a.c/1.4/" followed by a time is enough, and
      // later fields are ignored.
      if (fields.size() < 3) continue;
      entry.name = fields[0];
      entry.revision = fields[1];
      entry.timestamp = fields[2];
    } else {
      continue;
    }
    if (usable_name(entry.name)) taken.push_back(entry);
  }
  return taken;
}

// "Fri Mar 15 14:07:09 2024" has five words and gives month 3, day 15, the clock 14, 7, 9 and the
// year 2024; the weekday is not looked at. Texts such as "Result of merge" have another number of
// words and give nothing.
std::optional<std::int64_t> entries_time_seconds(std::string_view timestamp) {
  const std::vector<std::string_view> words = split_at_white_space(timestamp);
  if (words.size() != 5) return std::nullopt;
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::int64_t month = 0;
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (words[1] == kMonths[i]) month = static_cast<std::int64_t>(i) + 1;
  if (month == 0) return std::nullopt;
  std::int64_t day = 0, year = 0;
  if (!parse_signed(words[2], day) || !parse_signed(words[4], year)) return std::nullopt;
  std::vector<std::int64_t> clock;
  std::string_view time = words[3];
  while (true) {
    const std::size_t colon = time.find(':');
    std::int64_t value = 0;
    // A part that is not a number is left out, so "14:xx:09" yields two values and fails the count
    // below.
    if (parse_signed(time.substr(0, colon), value)) clock.push_back(value);
    if (colon == std::string_view::npos) break;
    time.remove_prefix(colon + 1);
  }
  if (clock.size() != 3) return std::nullopt;
  return civil_seconds(year, month, day, clock[0], clock[1], clock[2]);
}

}  // namespace quendral::vcs

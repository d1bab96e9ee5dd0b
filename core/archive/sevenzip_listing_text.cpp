/*
 * Reads listing text made of blocks parted by blank lines, each block a set of "Key = value" lines
 * describing one member. The parser cuts off an unfinished tail, evens out line ends, and splits
 * blocks into lines from which the helpers pick fields by key. A number or time that cannot be
 * read becomes 0 instead of an error, so one odd field does not lose the entry.
 */
#include "core/archive/sevenzip_listing_text.h"

#include <algorithm>
#include <ctime>

namespace quendral {

namespace {

// The first pass wants " = " before a value; the second accepts a bare " =", so "Folder =" gives
// empty text, while nullopt means the key is absent.
std::optional<std::string_view> slt_field(const std::vector<std::string_view>& lines, std::string_view key) {
  for (std::string_view line : lines)
    if (line.size() >= key.size() + 3 && line.starts_with(key) && line.substr(key.size(), 3) == " = ")
      return line.substr(key.size() + 3);
  for (std::string_view line : lines)
    if (line.size() >= key.size() + 2 && line.starts_with(key) && line.substr(key.size(), 2) == " =")
      return line.substr(key.size() + 2);
  return std::nullopt;
}

// "+12" gives 12; missing text, "-3" and "12a" give 0.
std::uint64_t slt_number(std::optional<std::string_view> text) {
  if (!text || text->empty()) return 0;
  std::string_view t = *text;
  if (t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t next = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Dividing back reveals a wrap: 1844674407370955162 times 10 wraps to 4, and 4 / 10 is not the
    // old value.
    if (next / 10 != v) return 0;
    v = next;
  }
  return v;
}

// "2024-03-01 12:00:00" in the machine's time zone; the earlier instant of
// two, 0 for none.
std::int64_t slt_time(std::optional<std::string_view> text) {
  if (!text || text->size() < 19) return 0;
  // Fractions of a second after the 19th character are cut off.
  const std::string head(text->substr(0, 19));
  std::tm tm{};
  const char* end = ::strptime(head.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  if (!end || *end != '\0') return 0;
  // Tried as summer and as standard time. mktime shifts the hour when the flag does not fit, which
  // the checks below catch; in the hour repeated in autumn both hold.
  std::tm first = tm;
  first.tm_isdst = 1;
  std::tm second = tm;
  second.tm_isdst = 0;
  std::time_t a = std::mktime(&first), b = std::mktime(&second);
  // A time that does not exist comes back moved.
  const bool a_ok = a != -1 && first.tm_hour == tm.tm_hour && first.tm_min == tm.tm_min && first.tm_mday == tm.tm_mday;
  const bool b_ok = b != -1 && second.tm_hour == tm.tm_hour && second.tm_min == tm.tm_min && second.tm_mday == tm.tm_mday;
  std::time_t t = -1;
  if (a_ok && b_ok) t = std::min(a, b);
  else if (a_ok) t = a;
  else if (b_ok) t = b;
  return t > 0 ? static_cast<std::int64_t>(t) : 0;
}

}  // namespace

std::vector<ArchiveEntry> parse_sevenzip_listing(std::string_view raw, bool cut_short, std::int64_t fallback_time) {
  std::string text(raw);
  if (cut_short) {
    const std::size_t last = text.rfind("\n\n");
    // The last block may be incomplete, so it is dropped; without any blank line nothing is kept.
    text = last == std::string::npos ? std::string() : text.substr(0, last);
  }
  std::string joined;
  joined.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Turns a blank line with CRLF ends into the "\n\n" searched for below.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    joined += text[i];
  }
  std::vector<ArchiveEntry> out;
  std::size_t at = 0;
  while (at <= joined.size()) {
    std::size_t end = joined.find("\n\n", at);
    if (end == std::string::npos) end = joined.size();
    const std::string_view block = std::string_view(joined).substr(at, end - at);
    at = end + 2;
    std::vector<std::string_view> lines;
    std::size_t l = 0;
    while (l <= block.size()) {
      std::size_t e = block.find('\n', l);
      if (e == std::string_view::npos) e = block.size();
      std::string_view line = block.substr(l, e - l);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back(line);
      l = e + 1;
    }
    auto path = slt_field(lines, "Path");
    if (!path || path->empty()) continue;
    // A folder given as "docs/" becomes "docs".
    std::string name(*path);
    while (!name.empty() && name.back() == '/') name.pop_back();
    const auto link = slt_field(lines, "Symbolic Link");
    if (link && !link->empty()) continue;
    ArchiveEntry e;
    e.path = std::move(name);
    e.size = slt_number(slt_field(lines, "Size"));
    e.mtime = slt_time(slt_field(lines, "Modified"));
    if (e.mtime == 0) e.mtime = fallback_time;
    const auto folder = slt_field(lines, "Folder");
    const auto attributes = slt_field(lines, "Attributes");
    // Either sign is enough: "Folder = +", or attributes that begin with D.
    e.is_folder = (folder && *folder == "+") || (attributes && !attributes->empty() && attributes->front() == 'D');
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace quendral

/*
 * Splits mbox text into messages at its "From " lines, reads sender, subject and date from their
 * headers, and forms member names from these. split_mbox_messages reads the whole file into memory
 * and passes it to split_mbox_text, which fixes the bounds of all messages before read_headers
 * runs, because that relies on both offset and length.
 */
#include "core/archive/mbox_messages.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "core/base/trim.h"
#include "core/base/utf8.h"

namespace quendral {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
bool starts_with_ci(std::string_view line, std::string_view head) {
  if (line.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    char a = line[i], b = head[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// An RFC 5322 date: "[Day, ]DD Mon YYYY HH:MM[:SS] +ZZZZ".
std::int64_t parse_mail_date(std::string_view text) {
  static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};
  std::string s(text);
  // Drops the day name: "Tue, 5 Mar 2024 10:00 +0230" is read from " 5 Mar" on.
  if (auto comma = s.find(','); comma != std::string::npos) s = s.substr(comma + 1);
  std::istringstream in(s);
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  std::string mon, clock, zone;
  // 0 stands for no usable date, and mailbox_member_name then leaves the date out. The zone is
  // read separately because it may be absent.
  if (!(in >> day >> mon >> year >> clock)) return 0;
  in >> zone;
  int month = -1;
  // Compares only the first three letters, so "March" is taken as well as "Mar".
  for (int i = 0; i < 12; ++i)
    if (starts_with_ci(mon, kMonths[i])) month = i;
  if (month < 0 || day < 1 || day > 31) return 0;
  // Two-digit years: 49 becomes 2049 and 50 becomes 1950.
  if (year < 100) year += year < 50 ? 2000 : 1900;
  // Two fields are enough; without seconds, second stays 0.
  if (std::sscanf(clock.c_str(), "%d:%d:%d", &hour, &minute, &second) < 2) return 0;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm takes the fields as UTC whatever the system's time zone; the sender's offset is taken
  // off below.
  std::int64_t t = ::timegm(&tm);
  if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-') &&
      std::all_of(zone.begin() + 1, zone.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // "+0230" gives 2 * 3600 + 30 * 60 = 9000 seconds, subtracted to reach UTC; "-0230" adds them.
    // A zone in letters, such as "GMT", shifts nothing.
    const int off = ((zone[1] - '0') * 10 + (zone[2] - '0')) * 3600 + ((zone[3] - '0') * 10 + (zone[4] - '0')) * 60;
    t -= zone[0] == '+' ? off : -off;
  }
  return t;
}

// Keeps the name before " <" and strips one pair of quotes around it; text without " <" stays
// whole.
std::string display_part(std::string from) {
  if (auto lt = from.find(" <"); lt != std::string::npos) from = from.substr(0, lt);
  from = std::string(trim(from));
  if (from.size() >= 2 && from.front() == '"' && from.back() == '"') from = from.substr(1, from.size() - 2);
  return from;
}

// The From, Subject and Date headers of the message that starts at `at`.
void read_headers(std::string_view text, MboxMessage& m) {
  std::size_t at = static_cast<std::size_t>(m.offset);
  const std::size_t end = static_cast<std::size_t>(m.offset + m.length);
  std::string current;
  // Receives one complete, unfolded header. When a header is repeated, the last one wins.
  auto finish = [&](const std::string& header) {
    if (starts_with_ci(header, "from:")) m.sender = display_part(std::string(trim(header.substr(5))));
    else if (starts_with_ci(header, "subject:")) m.subject = std::string(trim(header.substr(8)));
    else if (starts_with_ci(header, "date:")) m.date = parse_mail_date(trim(header.substr(5)));
  };
  while (at < end) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos || nl > end) nl = end;
    std::string_view line = text.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = nl + 1;
    // The first blank line ends the headers, so body text that looks like a header is not read.
    if (line.empty()) break;
    // A line starting with a space or tab continues the header before it: "Subject: a" followed by
    // " b" becomes "Subject: a b". That is why a header is finished only when the next one starts.
    if ((line[0] == ' ' || line[0] == '\t') && !current.empty()) {
      current += ' ';
      current += trim(line);
      continue;
    }
    if (!current.empty()) finish(current);
    current = std::string(line);
  }
  // The last header has no following one to finish it.
  if (!current.empty()) finish(current);
}

bool forbidden(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || std::u32string_view(U"/\\:*?\"<>|").find(c) != std::u32string_view::npos;
}

}  // namespace

std::vector<MboxMessage> split_mbox_text(std::string_view text) {
  std::vector<MboxMessage> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const bool line_start = at == 0 || text[at - 1] == '\n';
    if (line_start && text.compare(at, 5, "From ") == 0) {
      const std::size_t nl = text.find('\n', at);
      const std::size_t body = nl == std::string_view::npos ? text.size() : nl + 1;
      // The next "From " line closes the message before it and belongs to neither. In "From
      // x\nA\nFrom y\nB" the first message has offset 7 and length 9 - 7 = 2.
      if (!out.empty()) out.back().length = at - out.back().offset;
      MboxMessage m;
      m.offset = body;
      out.push_back(m);
      // Goes on right at the body, so two "From " lines in a row give a message of length 0.
      at = body;
      continue;
    }
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  // No line closes the last message; it runs to the end of the text. Text before the first "From "
  // line belongs to no message.
  if (!out.empty()) out.back().length = text.size() - out.back().offset;
  for (MboxMessage& m : out) read_headers(text, m);
  return out;
}

Result<MboxMessages> split_mbox_messages(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error::os(errno, path.string());
  std::ostringstream text;
  text << in.rdbuf();
  // Only a read failure counts: an empty file yields an empty list, not an error.
  if (in.bad()) return Error::os(EIO, path.string());
  // The messages hold offsets and strings of their own, so the file's text can be released after
  // the split.
  return MboxMessages(std::make_shared<const std::vector<MboxMessage>>(split_mbox_text(text.str())));
}

std::size_t mailbox_number_width(std::size_t count) {
  return std::max<std::size_t>(3, std::to_string(count).size());
}

std::string mailbox_member_name(std::size_t index, std::size_t width, const MboxMessage& message) {
  std::vector<std::string> parts;
  if (message.date > 0) {
    const std::time_t t = static_cast<std::time_t>(message.date);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    parts.emplace_back(buf);
  }
  for (const std::string* s : {&message.sender, &message.subject})
    if (!trim(*s).empty()) parts.push_back(*s);
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? " - " : "") + parts[i];
  joined = to_valid_utf8(joined);
  std::string text;
  std::size_t pos = 0;
  while (pos < joined.size()) {
    const Utf8Sequence seq = decode_utf8_at(joined, pos);
    const char32_t cp = seq.code_point;
    const std::size_t len = seq.length ? seq.length : 1;
    // A forbidden character becomes one underscore however many bytes it took: "Hi: you?" becomes
    // "Hi_ you_".
    const std::string piece = forbidden(cp) ? std::string("_") : joined.substr(pos, len);
    if (text.size() + piece.size() > 100) break;
    text += piece;
    pos += len;
  }
  text = std::string(trim(text));
  while (!text.empty() && text.back() == '.') text.pop_back();
  std::string number = std::to_string(index + 1);
  if (number.size() < width) number.insert(0, width - number.size(), '0');
  return number + " " + text + ".eml";
}

}  // namespace quendral

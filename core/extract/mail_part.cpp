/*
 * Turns raw header bytes into a MailPart in two steps. split_mail_header cuts the input into kept
 * header lines and a body view, and parse_mail_part_headers repairs the encoded words in those
 * lines and passes them to build_mail_part. That function reads the parsed fields, formats
 * addresses and date, and may run twice, because the charset found by the first run can be needed
 * to decode the text for the second. The calls share nothing but constant tables and two patterns,
 * each built on first use.
 */
#include "core/extract/mail_part.h"

#include "core/extract/byte_regex.h"

#include <array>

#include "core/base/utf8.h"
#include "core/extract/mail_charset.h"

namespace quendral {
namespace {

// How many bytes before a gap are searched for the opening of the word that ends there. An encoded
// word has at most 75 characters by RFC 2047, so a regular one fits; a longer one may stay
// unjoined.
constexpr std::size_t kEncodedWordWindow = 128;

struct KeptHeader {
  std::string_view name;
  std::size_t budget;
};

// Names must be lower case ASCII without the colon. The position in this table also indexes the
// seen flags of split_mail_header.
constexpr std::array<KeptHeader, 8> kKeptHeaders = {{
    {"subject", MAIL_HEADER_BUDGET},
    {"from", MAIL_HEADER_BUDGET},
    {"to", MAIL_HEADER_BUDGET},
    {"cc", MAIL_HEADER_BUDGET},
    {"date", MAIL_HEADER_BUDGET},
    {"content-type", MAIL_CONTENT_HEADER_BUDGET},
    {"content-transfer-encoding", MAIL_CONTENT_HEADER_BUDGET},
    {"content-disposition", MAIL_CONTENT_HEADER_BUDGET},
}};

char header_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool header_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (header_lower_char(a[i]) != header_lower_char(b[i])) return false;
  return true;
}

std::string header_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = header_lower_char(c);
  return out;
}

bool header_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v'; }

std::string_view header_trim(std::string_view s) {
  while (!s.empty() && header_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && header_space(s.back())) s.remove_suffix(1);
  return s;
}

// Headers may hold raw 8-bit text that is not valid UTF-8, so the patterns take each byte as one
// Latin-1 character.
constexpr ByteRegex::Options byte_options() { return {.latin1 = true}; }

// Matches from the "?=" that closes one word to the "?" before the payload of the next. Group 1 is
// the next word's opening, such as "=?utf-8?Q?".
const ByteRegex& encoded_word_gap() {
  static const ByteRegex pattern(R"(\?=\s+(=\?[^?\s]+\?[bqBQ]\?))", byte_options());
  return pattern;
}

// The whole word is tried first and sets group 1; a bare "=?" matches with group 1 unset, which is
// how the caller tells the two apart.
const ByteRegex& encoded_word() {
  static const ByteRegex pattern(R"((=\?[^?\s]+\?[bqBQ]\?[^?]*\?=)|=\?)", byte_options());
  return pattern;
}

// Removes the gap between two encoded words of one charset and encoding, so
// that a character split between them decodes whole.
std::string join_encoded_words(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  std::size_t at = 0;
  std::string_view whole, group;
  std::string_view input(text.data(), text.size());
  while (at < text.size()) {
    std::string_view groups[2];
    if (!encoded_word_gap().match(input, at, text.size(), ByteRegex::Anchor::none, groups, 2)) break;
    whole = groups[0];
    group = groups[1];
    const std::size_t start = static_cast<std::size_t>(whole.data() - text.data());
    const std::size_t end = start + whole.size();
    const std::string_view g(group.data(), group.size());
    const std::size_t window_start = start > kEncodedWordWindow ? start - kEncodedWordWindow : 0;
    // The nearest "=?" before the gap is taken as the start of the word that ends there. It is
    // looked up in the input, not in the output, so a run of three or more words joins pair by
    // pair.
    const std::size_t open = text.substr(window_start, start - window_start).rfind("=?");
    bool join = false;
    if (open != std::string_view::npos) {
      const std::size_t from = window_start + open;
      const std::string_view before = text.substr(from, start - from);
      if (before.size() >= g.size() && header_iequal(before.substr(0, g.size()), g)) {
        const std::string_view payload = before.substr(g.size());
        // A payload ending in "=" may be padded base64, and data added after padding would not
        // decode as one run. A blank or "?" in the payload means that the "=?" found does not open
        // a word reaching up to the gap.
        const bool keep = !payload.empty() && (payload.back() == '=' ||
                                               payload.find_first_of(" \t\r\n?") != std::string_view::npos);
        join = !keep;
      }
    }
    if (join) {
      // Leaves out the closing mark, the white space and the second opening: "=?utf-8?Q?=C3?=
      // =?utf-8?Q?=A9?=" becomes "=?utf-8?Q?=C3=A9?=".
      out.append(text.substr(copied, start - copied));
      copied = end;
    }
    at = end > at ? end : at + 1;
  }
  out.append(text.substr(copied));
  return out;
}

// Every "=?" that starts no whole encoded word becomes "= ?".
std::string neutralise_stray_openings(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  std::string_view input(text.data(), text.size());
  while (at < text.size()) {
    std::string_view groups[2];
    if (!encoded_word().match(input, at, text.size(), ByteRegex::Anchor::none, groups, 2)) break;
    const std::size_t start = static_cast<std::size_t>(groups[0].data() - text.data());
    const std::size_t end = start + groups[0].size();
    out.append(text.substr(at, start - at));
    // A null data pointer marks a group that took no part in the match, so here it means a bare
    // "=?".
    if (groups[1].data() != nullptr)
      out.append(text.substr(start, end - start));
    else
      out.append("= ?");
    at = end;
  }
  if (at < text.size()) out.append(text.substr(at));
  return out;
}

constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the year before, which puts the leap day at the end of
  // the counted year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from 1 March. For 1970-01-01 the year is 1969, the era 4 and yoe 369;
  // January is month 10, so doy is 306 and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string two(int v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

// Must pass before a date is formatted: the month indexes kMonths, and hours, minutes and zone
// hours must fit two digits. A leap second, written as 60, fails.
bool valid_date(const MailDate& d) {
  const int zone = d.offset_minutes < 0 ? -d.offset_minutes : d.offset_minutes;
  return d.year >= 1900 && d.year <= 3000 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 &&
         d.hour >= 0 && d.hour < 24 && d.minute >= 0 && d.minute < 60 && d.second >= 0 && d.second < 60 &&
         zone / 60 < 24;
}

}  // namespace

// The returned body is a view into the input, which must outlive it; the kept lines are a copy.
MailHeaderSplit split_mail_header(std::string_view bytes) {
  MailHeaderSplit out;
  std::array<bool, kKeptHeaders.size()> seen{};
  // Bytes the current header may still add. Continuation lines draw on the same amount, and zero
  // drops them along with their header.
  std::size_t budget = 0;
  std::size_t at = 0;
  auto copy = [&](std::string_view line) {
    const std::string_view piece = line.substr(0, std::min(line.size(), budget));
    if (piece.empty()) return;
    out.kept.append(piece);
    // A line cut by the budget loses its own line end, so one is added to keep the next header
    // apart. This byte is not charged.
    if (piece.back() != '\n') out.kept.push_back('\n');
    budget -= piece.size();
  };
  while (at < bytes.size()) {
    const std::size_t nl = bytes.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? bytes.size() : nl + 1;
    const std::string_view line = bytes.substr(at, end - at);
    if (header_trim(line).empty()) {
      out.body = bytes.substr(end);
      return out;
    }
    // Checked before the colon search, since a folded line may hold a colon of its own.
    if (line[0] == ' ' || line[0] == '\t') {
      copy(line);
      at = end;
      continue;
    }
    const std::size_t colon = line.find(':');
    std::string_view name = colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
    while (!name.empty() && header_space(name.back())) name.remove_suffix(1);
    bool good = !name.empty();
    for (char c : name)
      if (c < '!' || c > '~') good = false;
    if (!good) {
      // Unlike a blank line, which is skipped, this line belongs to the body.
      out.body = bytes.substr(at);
      return out;
    }
    budget = 0;
    for (std::size_t i = 0; i < kKeptHeaders.size(); ++i) {
      if (header_iequal(name, kKeptHeaders[i].name)) {
        // A repeated header keeps budget 0, so the first one wins and later ones vanish with their
        // continuation lines.
        if (!seen[i]) budget = kKeptHeaders[i].budget;
        seen[i] = true;
        break;
      }
    }
    copy(line);
    at = end;
  }
  out.body = bytes.substr(bytes.size());
  return out;
}

std::string format_mail_addresses(const std::vector<MailAddress>& addresses) {
  std::string out;
  bool previous_group = false;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const MailAddress& a = addresses[i];
    // A semicolon ends a group, so it is used on either side of one: group G with members a and b,
    // then address c, gives "G: a, b; c".
    if (i > 0) out += (a.is_group || previous_group) ? "; " : ", ";
    if (a.is_group) {
      out += a.name;
      out += ": ";
      out += format_mail_addresses(a.members);
    } else if (!a.name.empty() && !a.address.empty()) {
      out += a.name + " <" + a.address + ">";
    } else {
      out += a.name.empty() ? a.address : a.name;
    }
    previous_group = a.is_group;
  }
  return out;
}

MailPart build_mail_part(std::string_view header_text) {
  MailPart part;
  const std::optional<ParsedMailHeaders> parsed = parse_mail_header_section(header_text);
  if (!parsed) return part;
  part.subject = parsed->subject.value_or("");
  if (parsed->from) part.from = format_mail_addresses(*parsed->from);
  if (parsed->to) part.to = format_mail_addresses(*parsed->to);
  if (parsed->cc) part.cc = format_mail_addresses(*parsed->cc);
  std::string date_text;
  if (parsed->date && valid_date(*parsed->date)) {
    const MailDate& d = *parsed->date;
    const std::int64_t days = days_from_civil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day));
    // The remainder lies in -6..6 for dates on both sides of 1970; adding 11 makes it positive and
    // maps day 0 to index 4, "Thu".
    const int weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    const int zone = d.offset_minutes < 0 ? -d.offset_minutes : d.offset_minutes;
    date_text = std::string(kWeekdays[static_cast<std::size_t>(weekday)]) + ", " + std::to_string(d.day) + " " +
                std::string(kMonths[static_cast<std::size_t>(d.month - 1)]) + " " + std::to_string(d.year) + " " +
                two(d.hour) + ":" + two(d.minute) + ":" + two(d.second) + " " + (d.offset_minutes < 0 ? "-" : "+") +
                two(zone / 60) + two(zone % 60);
    // The offset is taken away to reach UTC: 10:00 at +0200 has offset 120, so 7200 seconds go and
    // 08:00 remains.
    part.date = days * 86400 + d.hour * 3600 + d.minute * 60 + d.second - std::int64_t{d.offset_minutes} * 60;
  }
  for (const std::string* piece : {&part.subject, &part.from, &part.to, &part.cc, &date_text}) {
    if (piece->empty()) continue;
    if (!part.header_text.empty()) part.header_text.push_back('\n');
    part.header_text += *piece;
  }
  if (parsed->content_type) part.content_type = header_lower(*parsed->content_type);
  if (parsed->transfer_encoding) part.transfer_encoding = header_lower(header_trim(*parsed->transfer_encoding));
  part.boundary = parsed->boundary;
  part.charset = parsed->charset;
  // The name parameter is the fallback when no filename was given.
  part.filename = parsed->filename ? parsed->filename : parsed->name;
  part.is_attachment = parsed->disposition && header_iequal(*parsed->disposition, "attachment");
  return part;
}

MailPart parse_mail_part_headers(std::string_view kept) {
  if (kept.empty()) return {};
  std::string prepared(kept);
  // Joining comes first because its pattern needs the openings intact, and neutralising would
  // break up those of unfinished words.
  if (prepared.find("=?") != std::string::npos) prepared = neutralise_stray_openings(join_encoded_words(prepared));
  // Kept lines end in a line break already, so this one adds the blank line that closes a header
  // section.
  prepared.push_back('\n');
  // The first run works on text made valid UTF-8, mainly to learn the charset; its record stands
  // if the bytes were valid from the start.
  MailPart part = build_mail_part(to_valid_utf8(prepared));
  if (is_valid_utf8(prepared)) return part;
  const std::string decoded = decode_mail_charset(prepared, part.charset);
  return build_mail_part(decoded);
}

}  // namespace quendral

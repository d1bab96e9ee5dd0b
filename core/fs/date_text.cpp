#include "core/fs/date_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string>

#include "core/base/trim.h"


namespace quendral {
namespace {

bool is_now(std::string_view t, std::string_view now_word) {
  if (t.size() == 3 && std::tolower(static_cast<unsigned char>(t[0])) == 'n' &&
      std::tolower(static_cast<unsigned char>(t[1])) == 'o' && std::tolower(static_cast<unsigned char>(t[2])) == 'w')
    return true;
  return !now_word.empty() && t == now_word;
}

EntryTime current_time() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec < 0) return EntryTime{ts.tv_sec, 0};
  return EntryTime{ts.tv_sec, static_cast<std::uint32_t>(ts.tv_nsec)};
}

// Reads a number of `min`..`max` digits at `pos`.
bool read_number(std::string_view s, std::size_t& pos, std::size_t min, std::size_t max, int& out) {
  std::size_t start = pos;
  int v = 0;
  while (pos < s.size() && pos - start < max && std::isdigit(static_cast<unsigned char>(s[pos])))
    v = v * 10 + (s[pos++] - '0');
  if (pos - start < min) return false;
  out = v;
  return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS", the whole text.
std::optional<std::int64_t> read_local_date(std::string_view s) {
  std::size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  if (!read_number(s, pos, 4, 4, y) || !expect(s, pos, '-') || !read_number(s, pos, 1, 2, mo) ||
      !expect(s, pos, '-') || !read_number(s, pos, 1, 2, d))
    return std::nullopt;
  if (pos < s.size()) {
    if (!expect(s, pos, ' ') || !read_number(s, pos, 1, 2, h) || !expect(s, pos, ':') ||
        !read_number(s, pos, 1, 2, mi))
      return std::nullopt;
    if (pos < s.size() && (!expect(s, pos, ':') || !read_number(s, pos, 1, 2, sec))) return std::nullopt;
    if (pos != s.size()) return std::nullopt;
  }
  if (y < 1601 || y > 9999) return std::nullopt;
  return local_time_to_instant(y, mo, d, h, mi, sec);
}

bool fields_match(std::int64_t t, int y, int mo, int d, int h, int mi, int s) {
  time_t tt = static_cast<time_t>(t);
  struct tm lt {};
  if (::localtime_r(&tt, &lt) == nullptr) return false;
  return lt.tm_year == y - 1900 && lt.tm_mon == mo - 1 && lt.tm_mday == d && lt.tm_hour == h && lt.tm_min == mi &&
         lt.tm_sec == s;
}

long offset_at(std::int64_t t) {
  time_t tt = static_cast<time_t>(t);
  struct tm lt {};
  if (::localtime_r(&tt, &lt) == nullptr) return 0;
  return lt.tm_gmtoff;
}

}  // namespace

std::optional<std::int64_t> local_time_to_instant(int year, int month, int day, int hour, int minute, int second) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59)
    return std::nullopt;
  struct tm utc {};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  // The wall-clock fields read as if they were UTC; the true instant lies
  // one zone offset away. Every offset in force near that moment is tried,
  // and an instant counts only when it shows exactly these fields again
  // (which also turns away a day the month does not have).
  std::int64_t as_utc = ::timegm(&utc);
  std::optional<std::int64_t> best;
  for (std::int64_t probe : {as_utc - 2 * 86400, as_utc, as_utc + 2 * 86400}) {
    std::int64_t t = as_utc - offset_at(probe);
    if (fields_match(t, year, month, day, hour, minute, second) && (!best || t < *best)) best = t;
  }
  // Offsets that differ from all three probes are only met in zones that
  // changed twice within four days; mktime covers those.
  if (!best) {
    struct tm local = utc;
    local.tm_isdst = -1;
    time_t t = ::mktime(&local);
    if (t != static_cast<time_t>(-1) && fields_match(t, year, month, day, hour, minute, second)) best = t;
  }
  return best;
}

Result<std::optional<EntryTime>> parse_date(std::string_view text, const std::filesystem::path& folder,
                                            std::string_view now_word) {
  std::string_view t = trim(text);
  if (t.empty()) return std::optional<EntryTime>();
  ::tzset();  // the zone may have been changed since the last conversion
  if (is_now(t, now_word)) return std::optional<EntryTime>(current_time());

  std::string spaced(t);
  std::replace(spaced.begin(), spaced.end(), 'T', ' ');
  if (auto instant = read_local_date(spaced)) return std::optional<EntryTime>(EntryTime{*instant, 0});

  std::filesystem::path named(t);
  std::filesystem::path full = named.is_absolute() ? named : folder / named;
  struct stat st {};
  if (::stat(full.c_str(), &st) == 0) {
    if (st.st_mtim.tv_sec < 0) return std::optional<EntryTime>(EntryTime{st.st_mtim.tv_sec, 0});
    return std::optional<EntryTime>(EntryTime{st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)});
  }
  return Error::message("attrs.bad_date", {{"date", std::string(t)}});
}

}  // namespace quendral

/*
 * Turns the central directory at the end of a zip into a list of ZipMember. read_records finds the
 * end record, follows it to the directory and decodes record after record; its caller chooses
 * whether damage fails the listing or ends it. read_zip_directory then fills data_at from the
 * local headers and settles the listed names. read_zip_directory_records does neither, so
 * zip_member_data_at must be asked before such a member is read. MS-DOS times stay packed until
 * dos_time_to_unix or DosTimes converts them.
 */
#include "core/zip/zip_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/platform/regular_file.h"
#include "core/zip/zip_listed_names.h"

namespace quendral {

namespace {

constexpr const char* kCp437High[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ", "ô", "ö", "ò",
    "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½",
    "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴",
    "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ",
    "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0"};

// At most `len` bytes of the source from `offset`: fewer where it ends.
Result<std::string> bytes_at(ZipSource& src, std::uint64_t offset, std::size_t len) {
  // The subtraction below is unsigned and would wrap for an offset past the end.
  if (offset > src.size()) return std::string();
  len = static_cast<std::size_t>(std::min<std::uint64_t>(len, src.size() - offset));
  std::string out(len, '\0');
  const std::size_t got = TRY(src.read_at(offset, std::span(reinterpret_cast<std::uint8_t*>(out.data()), len)));
  out.resize(got);
  return out;
}

// Reads n bytes, at most 8, lowest first: the bytes 34 12 give 0x1234. The caller must have made
// sure that at + n lies within the string.
std::uint64_t le(const std::string& s, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t(static_cast<std::uint8_t>(s[at + i])) << (8 * i);
  return v;
}

Error bad_zip() { return Error::io(IoKind::InvalidInput, Message("archive.zip_damaged")); }

// How a damaged directory record is taken: the whole listing fails, or the
// members before it stay and the listing ends there.
enum class AtDamage { fail, stop };

// The directory's records, data offsets not yet known.
Result<std::vector<ZipMember>> read_records(ZipSource& src, std::size_t limit, std::uint64_t* directory_at,
                                            AtDamage at_damage) {
  // The end record lies in the last 64 KiB + 22 bytes.
  const std::uint64_t tail_len = std::min<std::uint64_t>(src.size(), 65536 + 22);
  const std::string tail = TRY(bytes_at(src, src.size() - tail_len, static_cast<std::size_t>(tail_len)));
  if (tail.size() < 22) return bad_zip();
  std::size_t eocd = std::string::npos;
  // Searched from the back, so the last signature wins. The first i tried is tail.size() - 22, the
  // last place where a whole end record fits.
  for (std::size_t i = tail.size() - 22 + 1; i-- > 0;)
    if (tail.compare(i, 4, "PK\x05\x06") == 0) {
      eocd = i;
      break;
    }
  if (eocd == std::string::npos) return bad_zip();
  std::uint64_t count = le(tail, eocd + 10, 2);
  std::uint64_t dir_size = le(tail, eocd + 12, 4);
  std::uint64_t dir_at = le(tail, eocd + 16, 4);
  const std::uint64_t eocd_at = src.size() - tail_len + eocd;
  // A field filled with ones says that the real value is in the zip64 end record. The locator in
  // the 20 bytes right before the end record holds that record's offset at byte 8. Without a
  // locator the values stand as they are.
  if ((count == 0xFFFF || dir_at == 0xFFFFFFFF || dir_size == 0xFFFFFFFF) && eocd >= 20 &&
      tail.compare(eocd - 20, 4, "PK\x06\x07") == 0) {
    const std::uint64_t z64_at = le(tail, eocd - 20 + 8, 8);
    const std::string z64 = TRY(bytes_at(src, z64_at, 56));
    if (z64.size() < 56 || z64.compare(0, 4, "PK\x06\x06") != 0) return bad_zip();
    count = le(z64, 32, 8);
    dir_size = le(z64, 40, 8);
    dir_at = le(z64, 48, 8);
  }
  // The directory must end before the end record begins. Written as a subtraction because dir_at +
  // dir_size could wrap with 64-bit values.
  if (dir_at > eocd_at || dir_size > eocd_at - dir_at) return bad_zip();
  // Every directory record takes at least 46 bytes: a count beyond that is a lie.
  if (count > dir_size / 46 + 1) {
    if (at_damage == AtDamage::fail) return bad_zip();
    count = dir_size / 46 + 1;
  }
  if (directory_at) *directory_at = dir_at;
  std::vector<ZipMember> out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, limit)));
  std::uint64_t at = dir_at;
  std::string chunk;
  std::uint64_t chunk_at = 0;
  // Brings len bytes from offset into chunk, reading at least 64 KiB at once so that small records
  // share a read. A read moves chunk_at, so positions worked out before no longer hold. False
  // means the source ends first.
  auto need = [&](std::uint64_t offset, std::size_t len) -> Result<bool> {
    if (offset >= chunk_at && offset + len <= chunk_at + chunk.size()) return true;
    chunk = TRY(bytes_at(src, offset, std::max<std::size_t>(len, 1 << 16)));
    chunk_at = offset;
    return chunk.size() >= len;
  };
  const auto damaged = [&]() -> Result<std::vector<ZipMember>> {
    if (at_damage == AtDamage::fail) return bad_zip();
    return std::move(out);
  };
  for (std::uint64_t i = 0; i < count && out.size() < limit; ++i) {
    if (!TRY(need(at, 46))) return damaged();
    std::size_t p = static_cast<std::size_t>(at - chunk_at);
    if (chunk.compare(p, 4, "PK\x01\x02") != 0) return damaged();
    ZipMember m;
    m.made_by = static_cast<std::uint16_t>(le(chunk, p + 4, 2));
    m.needed = static_cast<std::uint16_t>(le(chunk, p + 6, 2));
    m.flags = static_cast<std::uint16_t>(le(chunk, p + 8, 2));
    m.crc = static_cast<std::uint32_t>(le(chunk, p + 16, 4));
    m.external = static_cast<std::uint32_t>(le(chunk, p + 38, 4));
    m.method = static_cast<std::uint16_t>(le(chunk, p + 10, 2));
    m.dos_time = static_cast<std::uint16_t>(le(chunk, p + 12, 2));
    m.dos_date = static_cast<std::uint16_t>(le(chunk, p + 14, 2));
    m.crc = static_cast<std::uint32_t>(le(chunk, p + 16, 4));
    m.packed = le(chunk, p + 20, 4);
    m.size = le(chunk, p + 24, 4);
    const std::size_t name_len = le(chunk, p + 28, 2);
    const std::size_t extra_len = le(chunk, p + 30, 2);
    const std::size_t comment_len = le(chunk, p + 32, 2);
    m.internal_attrs = static_cast<std::uint16_t>(le(chunk, p + 36, 2));
    m.external = static_cast<std::uint32_t>(le(chunk, p + 38, 4));
    m.local_header = le(chunk, p + 42, 4);
    // Three 16-bit lengths let a record reach 46 + 3 * 65,535 = 196,651 bytes, more than the usual
    // chunk, so the whole record is asked for.
    const std::size_t rec = 46 + name_len + extra_len + comment_len;
    if (!TRY(need(at, rec))) return damaged();
    // need may have read a new chunk starting at this record; p is then 0.
    p = static_cast<std::size_t>(at - chunk_at);
    const std::string raw = chunk.substr(p + 46, name_len);
    // The bytes alone decide how the name is read; the member's flags are not consulted.
    m.name = is_valid_utf8(raw) ? raw : cp437_to_utf8(raw);
    m.stored_name = raw;
    m.central_extra = chunk.substr(p + 46 + name_len, extra_len);
    // The zip64 extra field holds the values whose 32-bit fields are full.
    std::size_t e = p + 46 + name_len;
    const std::size_t e_end = e + extra_len;
    while (e + 4 <= e_end) {
      const std::uint64_t id = le(chunk, e, 2);
      const std::size_t len = le(chunk, e + 2, 2);
      // A field that claims to reach past the extra area ends the walk, but the member stays.
      if (e + 4 + len > e_end) break;
      if (id == 1) {
        std::size_t f = e + 4;
        // Only full fields have a 64-bit value here, packed without gaps, so the order of the
        // calls matters. With size and local_header full and packed 500, the first 8 bytes go to
        // size and the next 8 to local_header.
        auto take = [&](std::uint64_t& v) {
          if (v == 0xFFFFFFFF && f + 8 <= e + 4 + len) {
            v = le(chunk, f, 8);
            f += 8;
          }
        };
        take(m.size);
        take(m.packed);
        take(m.local_header);
      }
      e += 4 + len;
    }
    out.push_back(std::move(m));
    at += rec;
  }
  return out;
}

}  // namespace

// A header at 100 with a 5-byte name and 28 extra bytes gives 100 + 30 + 5 + 28 = 163. The member
// is not changed: the caller stores the result in data_at.
Result<std::uint64_t> zip_member_data_at(ZipSource& source, const ZipMember& member) {
  // The data starts behind the local header, whose own name and extra
  // lengths may differ from the directory's.
  const std::string local = TRY(bytes_at(source, member.local_header, 30));
  if (local.size() < 30 || local.compare(0, 4, "PK\x03\x04") != 0) return bad_zip();
  return member.local_header + 30 + le(local, 26, 2) + le(local, 28, 2);
}

Result<std::vector<ZipMember>> read_zip_directory(ZipSource& source, std::size_t limit, std::uint64_t* directory_at) {
  std::vector<ZipMember> members = TRY(read_records(source, limit, directory_at, AtDamage::fail));
  // The local headers of a zip of many small members lie close together:
  // they are read a window of up to 64 KiB at a time, not one read each.
  // The window ends with the last header of those that follow within it, so
  // that the headers of large members, far apart, cost a small read each
  // instead of 64 KiB of their data.
  constexpr std::size_t kWindow = 64 * 1024;
  std::string window;
  std::uint64_t window_at = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    ZipMember& m = members[i];
    // Holds for the first member, as the window is still empty, and for headers before or beyond
    // it: directory order need not be file order.
    if (m.local_header < window_at || m.local_header - window_at + 30 > window.size()) {
      std::uint64_t end = m.local_header + 30;
      for (std::size_t j = i + 1; j < members.size(); ++j) {
        const std::uint64_t at = members[j].local_header;
        // With headers at 0, 1,000 and 200,000 the first window ends at 1,030 and the third header
        // gets its own read. A header before its predecessor ends the run too.
        if (at < members[j - 1].local_header || at - m.local_header + 30 > kWindow) break;
        end = at + 30;
      }
      window = TRY(bytes_at(source, m.local_header, static_cast<std::size_t>(end - m.local_header)));
      window_at = m.local_header;
    }
    const std::size_t at = static_cast<std::size_t>(m.local_header - window_at);
    if (window.size() < at + 30 || window.compare(at, 4, "PK\x03\x04") != 0) return bad_zip();
    m.data_at = m.local_header + 30 + le(window, at + 26, 2) + le(window, at + 28, 2);
  }
  // Comes last because whether a name keeps its stored bytes depends on the names of the other
  // members.
  list_zip_names_apart(members);
  return members;
}

// Names are decoded but not told apart by list_zip_names_apart, so two members may read alike.
Result<std::vector<ZipMember>> read_zip_directory_records(ZipSource& source, std::size_t limit) {
  return read_records(source, limit, nullptr, AtDamage::stop);
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) out += static_cast<char>(c);
    else out += kCp437High[c - 0x80];
  }
  return out;
}

// From the low bits up, the date holds day, month and years since 1980, the time halved seconds,
// minute and hour. Date 0x5A21 with time 0x6C2F is 1 January 2025, 13:33:30.
std::uint64_t dos_time_to_unix(std::optional<std::pair<std::uint16_t, std::uint16_t>> date_time) {
  if (!date_time) return 0;
  const auto [date, time] = *date_time;
  const int day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
  const int sec = 2 * (time & 31), minute = (time >> 5) & 63, hour = time >> 11;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The bit fields can hold month 15 or second 62. The month must pass before it indexes kDays.
  if (month < 1 || month > 12 || sec >= 60 || minute >= 60 || hour >= 24 || day < 1) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return 0;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = sec;
  // A local time the clocks skip comes back with other fields: no time.
  tm.tm_isdst = -1;
  // mktime writes the fields it settled on into probe: 02:30 on a night when clocks go from 02:00
  // to 03:00 comes back with another hour.
  std::tm probe = tm;
  const std::time_t t = std::mktime(&probe);
  if (t == -1 || probe.tm_hour != hour || probe.tm_min != minute || probe.tm_mday != day) return 0;
  return t > 0 ? static_cast<std::uint64_t>(t) : 0;
}

// Only the latest pair is kept, so alternating times are converted each time. An empty last_ keeps
// "nothing converted yet" apart from date 0 and time 0.
std::uint64_t DosTimes::unix_time(std::uint16_t date, std::uint16_t time) {
  if (!last_ || last_->first != date || last_->second != time) {
    last_ = std::pair(date, time);
    last_unix_ = dos_time_to_unix(last_);
  }
  return last_unix_;
}

Result<std::vector<ZipMember>> read_zip_directory(const std::filesystem::path& path, std::size_t limit,
                                                std::uint64_t* directory_at) {
  auto file = open_regular(path.string());
  if (!file) return std::move(file).error();
  ZipFileSource src(file->fd(), file->size());
  // The members own their strings, so the list does not need src after the return.
  return read_zip_directory(src, limit, directory_at);
}

Result<std::vector<ZipMember>> read_zip_directory_bytes(std::string_view bytes, std::size_t limit) {
  ZipBytesSource src(bytes);
  return read_zip_directory(src, limit);
}

}  // namespace quendral

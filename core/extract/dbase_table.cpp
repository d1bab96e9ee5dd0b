/*
 * Reads a dBASE-family table and writes it as text: one line of field names, then one line for
 * each record that is not marked deleted. Opening checks the header, collects the field
 * descriptors and settles the code page; extraction then cuts each fixed-length record into fields
 * by their lengths and turns each into text by its type letter. The check of the record length at
 * opening is what lets extraction cut without testing bounds. Memo contents are not read: a text
 * given by the caller stands in for them.
 */
#include "core/extract/dbase_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/base/utf8.h"
#include "core/extract/extractor_entries.h"
#include "core/base/little_endian.h"
#include "core/platform/capped_reader.h"
#include "core/text/stream_decoder.h"
#include "core/extract/text_sink.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

#include "core/extract/dbase_oem_tables.inc"

constexpr std::array<std::uint8_t, 16> kVersions{0x02, 0x03, 0x04, 0x05, 0x30, 0x31, 0x32, 0x43,
                                                 0x63, 0x83, 0x8B, 0x8C, 0xCB, 0xE5, 0xF5, 0xFB};
constexpr std::size_t kMaxFields = 2048;
// Seconds between Julian day 0 and 1970-01-01 (Julian day 2,440,588).
constexpr std::int64_t kJulianEpochSeconds = 210866803200;

DbfCodePage encoding_page(std::string_view label) {
  return DbfCodePage{DbfCodePage::Kind::Encoding, encoding_for_label(label)};
}

std::string two_digits(unsigned n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

// Characters below U+0020 and from U+007F to U+009F become spaces.
std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Sequence seq = decode_utf8_at(text, at);
    // A byte that does not decode is copied as it is and counts as one, so the loop always moves
    // on. A control character from U+0080 up takes two bytes in UTF-8 but becomes a single space.
    const std::size_t len = seq.length == 0 ? 1 : seq.length;
    const char32_t c = seq.code_point;
    if (seq.length != 0 && (c < 0x20 || (c >= 0x7F && c <= 0x9F)))
      out.push_back(' ');
    else
      out.append(text.substr(at, len));
    at += len;
  }
  return out;
}

// ASCII bytes pass unchanged; the table covers the upper half, so byte 0x80 takes its entry 0.
std::string oem_text(std::string_view bytes, const char16_t* upper) {
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out.push_back(ch);
    else
      append_utf8(out, upper[b - 0x80]);
  }
  return out;
}

// The eight bytes are a Julian day number and the milliseconds since midnight, both little-endian.
// Day 2,440,588 with 43,200,000 ms gives 43,200 seconds after the epoch, so "1970-01-01 12:00:00".
// The sum is done in 64 bits, as the seconds do not fit in 32, and parts of a second are dropped.
std::string timestamp_text(std::string_view b) {
  const std::int64_t day = le32(b, 0);
  const std::int64_t ms = le32(b, 4);
  const std::int64_t seconds = day * 86400 + ms / 1000 - kJulianEpochSeconds;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (::gmtime_r(&t, &tm) == nullptr) return {};
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm) == 0) return {};
  return text;
}

std::string double_text(std::string_view b) {
  const double value = le_double(b, 0);
  char text[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same number, so
  // 0.1 stays "0.1", and it does not depend on the locale.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  if (ec != std::errc()) return {};
  return std::string(text, end);
}

// The value is a whole number of ten-thousandths: -12345 becomes "-1.2345" and 5 becomes "0.0005".
std::string currency_text(std::string_view b) {
  const auto value = static_cast<std::int64_t>(le64(b, 0));
  // Negating as unsigned also works for the lowest 64-bit value, which has no positive
  // counterpart.
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string fraction = std::to_string(magnitude % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  return (value < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

// Tells whether a memo field points to anything. A four-byte field holds a binary number, where 0
// means none; other sizes hold it as text, where blanks or "0000000000" mean none.
bool is_memo_reference(std::string_view b) {
  if (b.size() == 4) return le32(b, 0) != 0;
  const std::string text = dbf_decode_text(b, DbfCodePage{});
  return !text.empty() && text.find_first_not_of('0') != std::string::npos;
}

}  // namespace

// Maps the driver byte of the header to a name to show and a way to decode. Code pages 437 and 850
// go through the tables of this program, the others through a named encoding. A byte not listed
// leaves the choice to each text, which is taken as UTF-8 if valid and as Windows-1252 if not.
std::pair<std::string, DbfCodePage> dbf_code_page_for_driver(std::uint8_t driver) {
  using K = DbfCodePage::Kind;
  switch (driver) {
    case 0x01: return {"437", DbfCodePage{K::Oem437, std::nullopt}};
    case 0x02: case 0x64: case 0x66: case 0x67: case 0x6A: case 0x6B: return {"850", DbfCodePage{K::Oem850, std::nullopt}};
    case 0x03: case 0x57: case 0x58: case 0x59: return {"1252", encoding_page("windows-1252")};
    case 0x04: return {"Mac Roman", encoding_page("macintosh")};
    case 0x13: case 0x7B: return {"932", encoding_page("shift_jis")};
    case 0x26: case 0x65: return {"866", encoding_page("ibm866")};
    case 0x4D: case 0x7A: return {"936", encoding_page("gbk")};
    case 0x4E: case 0x79: return {"949", encoding_page("euc-kr")};
    case 0x4F: case 0x78: return {"950", encoding_page("big5")};
    case 0x50: case 0x7C: return {"874", encoding_page("windows-874")};
    case 0x7D: return {"1255", encoding_page("windows-1255")};
    case 0x7E: return {"1256", encoding_page("windows-1256")};
    case 0x96: return {"Mac Cyrillic", encoding_page("x-mac-cyrillic")};
    case 0xC8: return {"1250", encoding_page("windows-1250")};
    case 0xC9: return {"1251", encoding_page("windows-1251")};
    case 0xCA: return {"1254", encoding_page("windows-1254")};
    case 0xCB: return {"1253", encoding_page("windows-1253")};
    default: return {"UTF-8 / 1252", DbfCodePage{}};
  }
}

std::optional<Encoding> cpg_encoding(const std::string& path) {
  std::optional<RegularFile> file = open_regular_file(path);
  if (!file) return std::nullopt;
  char head[64];
  // The label is expected at the start of the file, so 64 bytes are enough; trimming removes the
  // line end that usually follows it.
  const std::size_t got = read_file_at(*file, 0, head, sizeof head);
  const std::string text = to_valid_utf8(std::string_view(head, got));
  return encoding_for_label(trim_white_space(text));
}

std::string dbf_decode_text(std::string_view bytes, const DbfCodePage& code_page) {
  std::string text;
  switch (code_page.kind) {
    case DbfCodePage::Kind::Utf8Or1252:
      text = is_valid_utf8(bytes) ? std::string(bytes) : decode_bytes(windows1252_encoding(), bytes, false);
      break;
    case DbfCodePage::Kind::Oem437: text = oem_text(bytes, kCodePage437); break;
    case DbfCodePage::Kind::Oem850: text = oem_text(bytes, kCodePage850); break;
    case DbfCodePage::Kind::Encoding:
      text = decode_bytes(code_page.encoding.value_or(windows1252_encoding()), bytes, false);
      break;
  }
  // Controls become spaces before the trimming, so NUL padding goes too: "AB" followed by two NULs
  // comes out as "AB".
  return std::string(trim_white_space(without_controls(text)));
}

// A field whose size does not suit its type leaves the switch and is decoded as plain text, so its
// content is kept. That also covers numbers, which are stored as digits, and a blank date, which
// comes out empty.
std::string dbf_field_text(const DbfCodePage& code_page, char type, std::string_view b, std::string_view memo_text) {
  switch (type) {
    case '@':
    case 'T':
      if (b.size() == 8) return timestamp_text(b);
      break;
    case 'D':
      if (b.size() == 8 && b.find_first_not_of("0123456789") == std::string_view::npos)
        return std::string(b.substr(0, 4)) + "-" + std::string(b.substr(4, 2)) + "-" + std::string(b.substr(6, 2));
      break;
    case 'I':
      if (b.size() == 4) return std::to_string(static_cast<std::int32_t>(le32(b, 0)));
      break;
    case 'L':
      if (b.empty()) return {};
      if (std::string_view("TtYy").find(b[0]) != std::string_view::npos) return "\u2713";
      if (std::string_view("FfNn").find(b[0]) != std::string_view::npos) return "\u2717";
      // Neither yes nor no, such as "?" or a blank, means the value was not set.
      return {};
    case 'O':
      if (b.size() == 8) return double_text(b);
      break;
    case 'Y':
      if (b.size() == 8) return currency_text(b);
      break;
    case 'B':
      // The letter B has two meanings, told apart by size: eight bytes are a binary double, any
      // other size is a memo reference.
      if (b.size() == 8) return double_text(b);
      return is_memo_reference(b) ? std::string(memo_text) : std::string();
    case 'M':
    case 'G':
    case 'P':
      return is_memo_reference(b) ? std::string(memo_text) : std::string();
    default:
      break;
  }
  return dbf_decode_text(b, code_page);
}

std::optional<DbfTable> open_dbf(const std::string& path) {
  std::optional<RegularFile> file = open_regular_file(path);
  if (!file) return std::nullopt;
  std::string head(32, '\0');
  if (read_file_at(*file, 0, head.data(), head.size()) != head.size()) return std::nullopt;
  const auto version = static_cast<std::uint8_t>(head[0]);
  if (std::find(kVersions.begin(), kVersions.end(), version) == kVersions.end()) return std::nullopt;
  const unsigned month = static_cast<unsigned char>(head[2]);
  const unsigned day = static_cast<unsigned char>(head[3]);
  const std::uint64_t header_length = le16(head, 8);
  // The format has no long signature, so an impossible date of last change or a header too short
  // for 32 bytes and an end mark also rules the file out.
  if (month < 1 || month > 12 || day < 1 || day > 31 || header_length < 33) return std::nullopt;

  DbfTable table{std::move(*file), {}, {}, {}, {}, 0, 0, 0, 0};
  table.version = version;
  table.updated = std::to_string(1900 + static_cast<unsigned char>(head[1])) + "-" + two_digits(month) + "-" + two_digits(day);
  table.record_count = le32(head, 4);
  table.header_length = header_length;
  table.record_length = le16(head, 10);

  // Among the accepted versions this holds for 0x04 and 0x8C, whose descriptors are longer and
  // start later.
  const bool level7 = (version & 0x07) == 4;
  const std::uint64_t start = level7 ? 68 : 32;
  const std::size_t size = level7 ? 48 : 32;
  std::string area(header_length > start ? header_length - start : 0, '\0');
  if (read_file_at(table.file, start, area.data(), area.size()) != area.size()) return std::nullopt;
  // Drops the end mark and any incomplete descriptor: a header of 129 bytes leaves 97 after the
  // first 32, which is cut to 96, three descriptors of 32.
  area.resize(area.size() / size * size);
  std::uint64_t field_total = 0;
  for (std::size_t at = 0; at + size <= area.size() && table.fields.size() < kMaxFields; at += size) {
    const std::string_view d(area.data() + at, size);
    if (d[0] == 0x0D) break;
    const std::size_t name_size = level7 ? 32 : 11;
    std::string_view name = d.substr(0, name_size);
    // Names shorter than their field end at a NUL; without one, the whole field is the name.
    name = name.substr(0, name.find('\0'));
    DbfField field;
    field.name = std::string(trim_white_space(to_valid_utf8(name)));
    field.type = d[level7 ? 32 : 11];
    field.length = static_cast<unsigned char>(d[level7 ? 33 : 16]);
    field.decimals = static_cast<std::uint8_t>(d[level7 ? 34 : 17]);
    if (field.type == 'C') {
      // In the older layout a character field may exceed 255 bytes, with the decimals byte as the
      // high part of its length: 44 and 1 give 300.
      if (!level7) field.length += 256u * static_cast<unsigned char>(d[17]);
      field.decimals = 0;
    }
    field_total += field.length;
    table.fields.push_back(std::move(field));
  }
  // A record is one deletion mark plus its fields, so fields of 10 and 8 bytes need at least 19. A
  // longer record is accepted, and its extra bytes are ignored.
  if (table.record_length == 0 || table.record_length < field_total + 1) return std::nullopt;

  std::filesystem::path side(path);
  side.replace_extension("cpg");
  std::error_code ec;
  std::optional<Encoding> named;
  // For "data.dbf" this looks for "data.cpg" beside it. A label found there takes precedence over
  // the driver byte in the header. With the error code passed, a failed lookup counts as no such
  // file and does not throw.
  if (std::filesystem::is_regular_file(side, ec)) named = cpg_encoding(side.string());
  if (named) {
    table.code_page = DbfCodePage{DbfCodePage::Kind::Encoding, named};
    table.code_page_name = std::string(named->name);
  } else {
    auto [name, page] = dbf_code_page_for_driver(static_cast<std::uint8_t>(head[29]));
    table.code_page_name = std::move(name);
    table.code_page = page;
  }
  return table;
}

std::optional<std::string> extract_dbase_text(const std::string& path, std::string_view memo_text) {
  std::optional<DbfTable> table = open_dbf(path);
  if (!table) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < table->fields.size(); ++i) {
    if (i > 0) text += ' ';
    text += table->fields[i].name;
  }
  CappedReader reader(table->file, table->header_length,
                      saturating_product(table->record_count, table->record_length));
  std::string record(table->record_length, '\0');
  // The cap is tested between records, so a record begun below it is written whole.
  while (text.size() < DOCUMENT_TEXT_CAP && capped_read_exact(reader, record)) {
    // An asterisk in the first byte marks a deleted record.
    if (record[0] == '*') continue;
    text += '\n';
    // Fields start after the deletion mark: with lengths 10 and 8 they are cut at 1 and at 11, and
    // the record check at opening keeps both cuts inside the buffer.
    std::size_t at = 1;
    for (std::size_t i = 0; i < table->fields.size(); ++i) {
      const DbfField& field = table->fields[i];
      const std::string_view bytes = std::string_view(record).substr(at, field.length);
      at += field.length;
      // The space is added for empty fields too, so neighbouring spaces can stand for missing
      // values.
      if (i > 0) text += ' ';
      text += dbf_field_text(table->code_page, field.type, bytes, memo_text);
    }
  }
  return text;
}

Hook<std::string()> dbase_memo_text_hook("extract.dbase_memo_text");

EntryText extract_dbase_table(const std::string& path, std::uint64_t) {
  const auto memo_text = dbase_memo_text_hook.get();
  // The memo text is fetched once per table, so every filled memo field in it shows the same
  // words, "(memo)" when no hook is set.
  return extract_dbase_text(path, memo_text ? memo_text() : std::string("(memo)"));
}

}  // namespace quendral

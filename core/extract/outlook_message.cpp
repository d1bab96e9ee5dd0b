/*
 * Reads a message stored as a compound file into an OutlookMessage. Most fields are property
 * streams whose names are built from an id and a type; property_below finds and reads them for the
 * message as well as for each attachment's storage. The date comes from the fixed-size property
 * table instead, and the body from the first usable of three forms, the last of which goes through
 * decompress_rtf. The helpers share no state beyond the open file, and absent properties just
 * leave their fields empty.
 */
#include "core/extract/outlook_message.h"

#include <array>
#include <cstdio>

#include "core/base/utf8.h"
#include "core/extract/html_plain_text.h"
#include "core/base/little_endian.h"
#include "core/extract/rtf_text.h"
#include "core/extract/utf16_text.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::uint64_t kPropertiesLimit = 1048576;
constexpr std::uint16_t kTimeType = 0x0040;
constexpr std::string_view kAttachmentPrefix = "__attach_version1.0_";

// The initial dictionary of compressed RTF (MS-OXRTFCP).
constexpr std::string_view kRtfPrefix =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
// References in the compressed data are positions in the dictionary, and output is written right
// after this text. One character too many or too few would shift what they copy.
static_assert(kRtfPrefix.size() == 207);

// Id 0x0037 with type "001F" gives "__substg1.0_0037001F"; the hexadecimal digits are upper case
// and padded to four.
std::string property_stream(std::uint16_t id, std::string_view type) {
  char name[32];
  std::snprintf(name, sizeof name, "__substg1.0_%04X", static_cast<unsigned>(id));
  return name + std::string(type);
}

// Property `id` of the storage at entry `storage`, looked up among that
// storage's own entries; `cut`, when given, tells whether its stream is
// longer than what was read of it.
std::optional<std::string> property_below(const CompoundFile& message, std::uint32_t storage, std::uint16_t id,
                                          bool* cut = nullptr) {
  // UTF-16 text is preferred to 8-bit text, and that to binary. The first stream that exists
  // decides: if it cannot be read, the other types are not tried.
  for (const std::string_view type : {"001F", "001E", "0102"}) {
    const auto index = cfb_find_below(message, storage, property_stream(id, type));
    if (!index) continue;
    auto bytes = cfb_read_entry_stream(message, *index, MSG_PROPERTY_LIMIT);
    if (!bytes) return std::nullopt;
    if (cut) {
      // The directory's size tells of bytes beyond the limit, which the bytes read cannot show by
      // themselves.
      const auto entry = cfb_directory_entry(message, *index);
      *cut = entry && entry->size > MSG_PROPERTY_LIMIT && bytes->size() >= MSG_PROPERTY_LIMIT;
    }
    // The 8-bit and binary types are returned raw; callers that need text pass them through
    // to_valid_utf8.
    if (type != "001F") return bytes;
    std::string text;
    append_utf16le(text, *bytes);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  return std::nullopt;
}

bool has_visible_text(std::string_view text) { return !trim_white_space(text).empty(); }

std::string message_date(const CompoundFile& message) {
  const auto stream = cfb_read_stream(message, "/__properties_version1.0", kPropertiesLimit);
  if (!stream || stream->size() < 32) return {};
  // After a header of 32 bytes come entries of 16, and a partial one at the end is ignored: of 100
  // bytes 96 are used, with entries at 32, 48, 64 and 80.
  const std::size_t end = stream->size() / 16 * 16;
  // The delivery time is looked for in the whole table before the submission time is considered,
  // so the order of the entries does not matter.
  for (const std::uint16_t wanted : {std::uint16_t{0x0E06}, std::uint16_t{0x0039}})
    for (std::size_t at = 32; at + 16 <= end; at += 16) {
      const std::uint32_t tag = le32(*stream, at);
      // A tag holds the id in its upper half and the type in its lower, as in 0x0E060040; the
      // value sits 8 bytes into the entry.
      if ((tag >> 16) == wanted && (tag & 0xFFFF) == kTimeType) return rfc2822_utc_time(le64(*stream, at + 8));
    }
  return {};
}

std::string message_sender(const CompoundFile& message) {
  const std::string name = read_msg_text_property(message, 0x0C1A);
  std::string address = read_msg_text_property(message, 0x5D01);
  // Either address property may hold something other than a mail address, so one without an '@' is
  // not used. If neither has one, the name stands alone.
  if (address.find('@') == std::string::npos) address = read_msg_text_property(message, 0x0C1F);
  if (address.find('@') == std::string::npos) return name;
  if (name.empty()) return address;
  if (name == address) return name;
  return name + " <" + address + ">";
}

// The body's text, and in `cut` whether its stream (or the decompressed
// RTF) went on past what is read of it.
std::string message_body(const CompoundFile& message, bool& cut) {
  cut = false;
  const std::optional<std::uint32_t> root = cfb_find(message, "");
  if (!root) return {};
  // Each stream that is read overwrites `cut`, so it describes the latest one and not a form that
  // was passed over.
  const auto body_property = [&](std::uint16_t id) { return property_below(message, *root, id, &cut); };
  if (auto plain = body_property(0x1000)) {
    std::string text = to_valid_utf8(*plain);
    // A plain body of nothing but white space does not count, and the next form is tried.
    if (has_visible_text(text)) return text;
  }
  // Once an HTML stream is read its text is final, even when empty; the RTF is not tried after it.
  if (auto html = body_property(0x1013)) return html_to_plain_text(to_valid_utf8(*html));
  if (auto compressed = body_property(0x1009))
    if (auto rtf = decompress_rtf(*compressed)) {
      // The decompressed text stops at the property limit too.
      if (le32(*compressed, 4) > MSG_PROPERTY_LIMIT && rtf->size() >= MSG_PROPERTY_LIMIT) cut = true;
      if (auto text = rtf_to_text(*rtf)) return std::move(*text);
    }
  // No body is returned, so a mark left by a stream whose text was not used must not remain.
  cut = false;
  return {};
}

// The text cut after its first `most` characters; whether any were left out.
bool keep_characters(std::string& text, std::size_t most) {
  // Steps over whole UTF-8 sequences, so the cut does not split a character; a byte that decodes
  // to nothing counts as one. With `most` 1, "é" keeps both its bytes and is not cut.
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < most; ++count) {
    const Utf8Sequence seq = decode_utf8_at(text, at);
    at += seq.length == 0 ? 1 : seq.length;
  }
  const bool cut = at < text.size();
  text.resize(at);
  return cut;
}

std::vector<MessageAttachment> message_attachments(const CompoundFile& message) {
  std::vector<MessageAttachment> attachments;
  for (const std::uint32_t child : cfb_children(message, 0)) {
    // The limit counts the attachments taken, not the other children of the root.
    if (attachments.size() >= MSG_ATTACHMENT_LIMIT) break;
    const auto entry = cfb_directory_entry(message, child);
    if (!entry || entry->type != CfbEntryType::Storage || !entry->name.starts_with(kAttachmentPrefix)) continue;
    MessageAttachment attachment;
    // The long file name comes first, then the short one, then the display name; a blank one is
    // passed over. If none is left, the attachment is still listed, without a name.
    for (const std::uint16_t id : {std::uint16_t{0x3707}, std::uint16_t{0x3704}, std::uint16_t{0x3001}}) {
      const auto value = property_below(message, child, id);
      if (!value) continue;
      const std::string text = to_valid_utf8(*value);
      const std::string_view trimmed = trim_white_space(text);
      if (!trimmed.empty()) {
        attachment.name = std::string(trimmed);
        break;
      }
    }
    // Only the directory entry is looked at, so the data itself is not read. Without this stream
    // the size stays 0.
    if (const auto data = cfb_find_below(message, child, "__substg1.0_37010102"))
      if (const auto data_entry = cfb_directory_entry(message, *data)) attachment.size = data_entry->size;
    attachments.push_back(std::move(attachment));
  }
  return attachments;
}

}  // namespace

std::optional<std::string> read_msg_property(const CompoundFile& message, std::string_view storage,
                                             std::uint16_t id) {
  const auto at = cfb_find(message, storage);
  if (!at) return std::nullopt;
  return property_below(message, *at, id);
}

std::string read_msg_text_property(const CompoundFile& message, std::uint16_t id) {
  const auto value = read_msg_property(message, "", id);
  if (!value) return {};
  const std::string text = to_valid_utf8(*value);
  return std::string(trim_white_space(text));
}

std::optional<std::string> decompress_rtf(std::string_view bytes) {
  if (bytes.size() < 12) return std::nullopt;
  const std::uint32_t raw_size = le32(bytes, 4);
  const std::string_view type = bytes.substr(8, 4);
  // The header is 16 bytes long; input of 12 to 15 bytes leaves no data.
  const std::string_view data = bytes.substr(std::min<std::size_t>(16, bytes.size()));
  if (type == "MELA") return std::string(data.substr(0, std::min<std::size_t>(raw_size, data.size())));
  if (type != "LZFu") return std::nullopt;
  const std::size_t limit = std::min<std::size_t>(raw_size, MSG_PROPERTY_LIMIT);
  std::string out;
  // The size is only the header's claim, so at most 1 MiB is reserved up front and the string
  // grows from there if needed.
  out.reserve(std::min<std::size_t>(raw_size, 1048576));
  if (bytes.size() <= 16) return out;
  std::array<char, 4096> dictionary{};
  std::copy(kRtfPrefix.begin(), kRtfPrefix.end(), dictionary.begin());
  std::size_t write = kRtfPrefix.size();
  std::size_t at = 0;
  while (out.size() < limit && at < data.size()) {
    // A control byte describes up to eight items, lowest bit first: 0 is a literal byte, 1 a
    // two-byte reference into the dictionary.
    const auto control = static_cast<unsigned char>(data[at++]);
    for (int bit = 0; bit < 8; ++bit) {
      if (out.size() >= limit || at >= data.size()) return out;
      if ((control & (1u << bit)) == 0) {
        out.push_back(data[at]);
        dictionary[write] = data[at++];
        write = (write + 1) % dictionary.size();
        continue;
      }
      if (at + 2 > data.size()) return out;
      const unsigned reference =
          static_cast<unsigned>(static_cast<unsigned char>(data[at])) << 8 | static_cast<unsigned char>(data[at + 1]);
      at += 2;
      // The upper 12 bits are the position and the lower 4 the length less 2. Bytes 0x00 0x22 mean
      // position 2 and length 4, which in the initial dictionary is "rtf1".
      std::size_t offset = reference >> 4;
      const std::size_t length = (reference & 0xF) + 2;
      // A reference to the write position itself marks the end of the data.
      if (offset == write) return out;
      // Copying byte by byte matters, because the source may run into what is being written: a
      // reference to the byte just before `write` repeats it `length` times.
      for (std::size_t i = 0; i < length; ++i) {
        const char c = dictionary[offset];
        offset = (offset + 1) % dictionary.size();
        out.push_back(c);
        dictionary[write] = c;
        write = (write + 1) % dictionary.size();
      }
    }
  }
  return out;
}

std::string rfc2822_utc_time(std::uint64_t filetime) {
  // The list starts with Thursday because 1 January 1970, day 0, was one.
  static constexpr std::array<std::string_view, 7> kDays{"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::int64_t seconds = static_cast<std::int64_t>(filetime / 10000000) - 11644473600LL;
  std::int64_t days = seconds / 86400;
  std::int64_t second = seconds % 86400;
  // Division rounds towards zero, so times before 1970 need a step back: second -1 becomes 86399
  // of day -1.
  if (second < 0) {
    second += 86400;
    --days;
  }
  // Days since 1970 to the civil date (proleptic Gregorian).
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // Years here start in March, which puts the leap day last. Day 12234 gives z 731702, era 5, doe
  // 1217, yoe 3, doy 122 and mp 4, hence 1 July 2003. January and February are mp 10 and 11 and
  // belong to the next calendar year.
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  if (year > 9999) return {};
  // The remainder is negative before 1970; adding 7 keeps the index within 0 to 6.
  const std::int64_t weekday = ((days % 7) + 7) % 7;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d +0000", kDays[weekday].data(),
                static_cast<int>(day), kMonths[month - 1].data(), static_cast<int>(year),
                static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
  return text;
}

std::optional<OutlookMessage> read_outlook_message(const std::string& path) {
  const auto message = open_compound_file(path);
  if (!message) return std::nullopt;
  OutlookMessage record;
  record.subject = read_msg_text_property(*message, 0x0037);
  record.from = message_sender(*message);
  record.to = read_msg_text_property(*message, 0x0E04);
  record.date = message_date(*message);
  bool stream_cut = false;
  record.body = message_body(*message, stream_cut);
  // keep_characters has to stand first: it shortens the body, and after a true stream_cut the ||
  // would skip it.
  record.body_cut = keep_characters(record.body, MSG_BODY_CHARACTERS) || stream_cut;
  record.attachments = message_attachments(*message);
  // Recipients or a date alone do not make a message.
  if (record.subject.empty() && record.from.empty() && record.body.empty() && record.attachments.empty())
    return std::nullopt;
  return record;
}

std::optional<OutlookMessage> extract_outlook_msg(const std::string& path) { return read_outlook_message(path); }

}  // namespace quendral

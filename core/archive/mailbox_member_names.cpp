/*
 * Builds a message's member name from its number, date, sender and subject, replacing unfit
 * characters and limiting the length of the text part.
 */
#include "core/archive/mailbox_member_names.h"

#include <algorithm>
#include <ctime>
#include <string_view>
#include <vector>

#include "core/base/bidi_controls.h"
#include "core/base/trim.h"
#include "core/base/utf8.h"

namespace quendral {

namespace {

bool forbidden_in_member_name(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || is_bidi_control(c) ||
         std::u32string_view(U"/\\:*?\"<>|").find(c) != std::u32string_view::npos;
}

}  // namespace

std::size_t mailbox_number_width(std::size_t count) {
  // 999 messages give a width of 3, 1000 a width of 4.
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
    // A reported length of 0 still advances one byte, so the loop ends.
    const std::size_t len = seq.length ? seq.length : 1;
    const std::string piece = forbidden_in_member_name(cp) ? std::string("_") : joined.substr(pos, len);
    // Stops before a piece that would pass 100 bytes, so no character is split; the number and
    // ".eml" come on top.
    if (text.size() + piece.size() > 100) break;
    text += piece;
    pos += len;
  }
  // Trimmed after the cut, which may have left a space at the end.
  text = std::string(trim(text));
  while (!text.empty() && text.back() == '.') text.pop_back();
  std::string number = std::to_string(index + 1);
  // Index 0 at width 3 becomes "001"; a longer number is never shortened.
  if (number.size() < width) number.insert(0, width - number.size(), '0');
  return number + " " + text + ".eml";
}

}  // namespace quendral

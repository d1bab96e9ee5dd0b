/*
 * Builds searchable commit records from a stream of pieces. A header piece opens a record, and the
 * name pieces after it are added to the newest one, so pieces must arrive in the log's order.
 */
#include "core/vcs/log_records.h"

#include "core/base/utf8.h"
#include "core/text/white_space.h"
#include "core/vcs/decimal.h"

namespace quendral::vcs {

namespace {

// The first `count` characters of a text.
std::string_view first_characters(std::string_view text, std::size_t count) {
  // A step takes one byte and the continuation bytes (10xxxxxx) behind it, so the cut never splits
  // a UTF-8 character.
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

// The text without white space at its end.
std::string_view trim_end(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return {};
  // The subtraction works because the trimmed view points into the same text.
  return text.substr(0, static_cast<std::size_t>(trimmed.data() + trimmed.size() - text.data()));
}

}  // namespace

void LogRecordReader::piece(std::string_view bytes) {
  if (bytes.empty()) return;
  if (bytes.front() == '\x1e') {
    // The fields are views into this string, so the record has to copy what it keeps.
    const std::string text = to_valid_utf8(bytes.substr(1));
    std::vector<std::string_view> fields;
    std::string_view rest = text;
    while (true) {
      const std::size_t sep = rest.find('\x1f');
      fields.push_back(rest.substr(0, sep));
      if (sep == std::string_view::npos) break;
      rest.remove_prefix(sep + 1);
    }
    if (fields.size() != 5) return;
    LogRecord record;
    record.id = std::string(fields[0]);
    // Digits count up to the first space: "1700000000 -3600" gives 1700000000. An unreadable time
    // becomes 0.
    record.time = unsigned_decimal(fields[1].substr(0, fields[1].find(' '))).value_or(0);
    record.text = "commit ";
    record.text += first_characters(fields[0], 7);
    record.text += " \u00b7 ";
    record.text += fields[2];
    record.text += " \u00b7 ";
    record.text += fields[3];
    record.text += '\n';
    record.text += trim_end(fields[4]);
    records_.push_back(std::move(record));
    // The limit on names applies to each commit separately.
    names_ = 0;
    return;
  }
  if (records_.empty() || names_ >= kMaxNames) return;
  const std::string name = to_valid_utf8(bytes);
  // Newlines between message and names can stick to a name's front; a piece of newlines alone is
  // no name.
  std::string_view rest = name;
  while (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  if (rest.empty()) return;
  records_.back().text += '\n';
  records_.back().text += rest;
  ++names_;
}

}  // namespace quendral::vcs

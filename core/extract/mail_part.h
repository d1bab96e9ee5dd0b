#pragma once
// The header record of a mail message or MIME part: which header lines are
// kept and how much of each, encoded words prepared for the parser, and the
// record built from the parsed fields.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/extract/loaded_mail_module.h"

namespace quendral {

inline constexpr std::size_t MAIL_HEADER_BUDGET = 16384;
inline constexpr std::size_t MAIL_CONTENT_HEADER_BUDGET = 4096;

struct MailPart {
  std::string header_text;  // subject, from, to, cc and date, one a line
  std::string subject;
  std::string from, to, cc;
  std::string content_type;       // "type/subtype", lower case; empty: none
  std::string transfer_encoding;  // trimmed, lower case
  std::optional<std::string> boundary, charset, filename;
  std::int64_t date = 0;  // seconds since 1970 UTC; 0: no valid date
  bool is_attachment = false;
};

struct MailHeaderSplit {
  std::string kept;       // the kept header lines, each ending in "\n"
  std::string_view body;  // the rest of the input
};

// Reads the header section: the first of each of eight names is kept, up to
// its budget; a line that is no header ends the section and starts the body.
MailHeaderSplit split_mail_header(std::string_view bytes);

// The record of kept header lines: encoded words split across two words are
// joined, stray "=?" neutralised, raw 8-bit text decoded by its charset.
MailPart parse_mail_part_headers(std::string_view kept);

// The record of a header text, parsed by the mail module; empty when the
// text cannot be parsed.
MailPart build_mail_part(std::string_view header_text);

// "Name <address>, ..." for addresses; "Group: members; ..." for groups.
std::string format_mail_addresses(const std::vector<MailAddress>& addresses);

}  // namespace quendral

#pragma once
// The mail module (modules/mail), opened with dlopen the first time a mail
// header is parsed: gmime reads header sections (unfolding, encoded words,
// address lists and groups, dates with zones, Content-Type and
// Content-Disposition parameters with RFC 2231) and nothing else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// One entry of an address field: a mailbox, or a group of mailboxes.
struct MailAddress {
  bool is_group = false;
  std::string name;     // display name, or the group's name
  std::string address;  // a mailbox's address
  std::vector<MailAddress> members;
};

struct MailDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int offset_minutes = 0;  // east of UTC
};

// The fields of a header section as the parser read them.
struct ParsedMailHeaders {
  std::optional<std::string> subject;
  std::optional<std::vector<MailAddress>> from, to, cc;
  std::optional<MailDate> date;
  std::optional<std::string> content_type;  // "type/subtype"
  std::optional<std::string> boundary, charset, name;
  std::optional<std::string> transfer_encoding;
  std::optional<std::string> disposition, filename;
};

// The header section `text` (ending in a line feed) parsed, or none when the
// parser cannot read it or the module cannot be opened.
std::optional<ParsedMailHeaders> parse_mail_header_section(std::string_view text);

// Whether the module could be opened (tests that need gmime ask first).
bool mail_module_available();

}  // namespace quendral

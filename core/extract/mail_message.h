#pragma once
// A mail message as plain text for search and preview: a short header
// block, the text of its text parts (HTML converted, the richer of two
// alternatives chosen), the names of its attachments and the text of the
// messages attached to it. Every piece is cut to the caller's budget.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/extract/mail_part.h"


namespace quendral {

class ByteRegex;

// A multipart or attached message at this depth or deeper is not entered.
inline constexpr int MAIL_NESTING_LIMIT = 16;
// Budgets the mail readers give: a single message, each of a mailbox.
inline constexpr std::size_t MAIL_MESSAGE_BUDGET = 4194304;
inline constexpr std::size_t MAILBOX_MESSAGE_BUDGET = 262144;

// What a walk over a part gathers.
struct MailText {
  std::string body;      // text of the text parts
  std::string names;     // file names
  std::string embedded;  // text of attached messages
};

// Appends `piece`, cut at a character boundary to the room left under
// `limit`, and always a line feed.
void push_capped_line(std::string& target, std::string_view piece, std::size_t limit);

// Adds the text of one part (and of its children) to `text`.
void walk_mail_part(const MailPart& part, std::string_view body, int depth, std::size_t budget, MailText& text);

// A terminal colour or cursor sequence: escape, "[", digits and ";", a
// letter. The mail extractor removes them from the finished text.
const ByteRegex& ansi_escape_re();

// The text of one message: empty when it has none of the kept headers.
std::string mail_message_text(std::string_view bytes, int depth, std::size_t budget);

}  // namespace quendral

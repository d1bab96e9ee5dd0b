/*
 * Walks a mail message recursively and gathers its readable text. mail_message_text drops the
 * envelope line, splits header from body and starts walk_mail_part, which passes multiparts to
 * walk_multipart, decodes text parts and sends attached messages back through mail_message_text.
 * Each child of a multipart fills a MailText of its own, which is then appended under the budget,
 * so body text, file names and embedded messages stay apart until the end. Depth grows by one for
 * each child or attached message, and that bounds the recursion.
 */
#include "core/extract/mail_message.h"

#include "core/extract/byte_regex.h"

#include "core/extract/html_plain_text.h"
#include "core/extract/mail_charset.h"
#include "core/text/utf8_cut.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::size_t kTextPartCap = 4194304;

bool envelope_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Where the next delimiter line "--boundary" starts at or after `from`: at
// the start of the body or after a line feed, followed by the end, white
// space or "-".
std::size_t find_delimiter(std::string_view body, std::string_view delimiter, std::size_t from) {
  while (from <= body.size()) {
    const std::size_t at = body.find(delimiter, from);
    if (at == std::string_view::npos) return at;
    const std::size_t after = at + delimiter.size();
    const bool line_start = at == 0 || body[at - 1] == '\n';
    // Keeps a boundary from matching a longer one that begins with it: "--a" is not found in the
    // line "--ab". The hyphen is let through for the closing "--a--".
    const bool ends = after == body.size() || body[after] == '\t' || body[after] == '\n' || body[after] == '\r' ||
                      body[after] == ' ' || body[after] == '-';
    if (line_start && ends) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

std::size_t word_count(std::string_view text) { return split_at_white_space(text).size(); }

bool is_text_type(std::string_view type) {
  // A part without a type counts as text. A multipart type gets here only when it has no boundary,
  // and its body is then read as plain text.
  if (type.empty()) return true;
  if (type.starts_with("text/"))
    return type != "text/csv" && type != "text/vcard" && type != "text/x-vcard" && type != "text/calendar";
  return type.starts_with("message/") || type.starts_with("multipart/");
}

void walk_multipart(const MailPart& part, std::string_view body, int depth, std::size_t budget, MailText& text) {
  // The caller must have checked that the part has a boundary.
  const std::string delimiter = "--" + *part.boundary;
  std::size_t at = find_delimiter(body, delimiter, 0);
  if (at == std::string_view::npos || depth >= MAIL_NESTING_LIMIT) {
    push_capped_line(text.body, "", budget);
    return;
  }
  const bool alternative = part.content_type == "multipart/alternative";
  std::string chosen;
  std::size_t chosen_words = 0;
  while (at != std::string_view::npos) {
    const std::size_t after = at + delimiter.size();
    // The closing delimiter ends the walk, so text after it is ignored, as is text before the
    // first delimiter.
    if (body.substr(after, 2) == "--") break;
    const std::size_t nl = body.find('\n', after);
    if (nl == std::string_view::npos) break;
    const std::size_t child_start = nl + 1;
    const std::size_t next = find_delimiter(body, delimiter, child_start);
    // A last child with no delimiter after it runs to the end of the body.
    const std::string_view child =
        body.substr(child_start, next == std::string_view::npos ? std::string_view::npos : next - child_start);
    const MailHeaderSplit split = split_mail_header(child);
    const MailPart child_part = parse_mail_part_headers(split.kept);
    MailText child_text;
    walk_mail_part(child_part, split.body, depth + 1, budget, child_text);
    if (alternative) {
      const std::size_t words = word_count(child_text.body);
      // A later alternative wins unless it has fewer than half the words of the one held: after
      // 100 words, one of 50 replaces it (100 <= 100) and one of 49 does not (100 <= 98 fails).
      // One without words is never chosen.
      if (words >= 1 && chosen_words <= 2 * words) {
        chosen = std::move(child_text.body);
        chosen_words = words;
      }
    } else {
      push_capped_line(text.body, child_text.body, budget);
    }
    // Names and attached messages are taken from every child, also from alternatives whose body is
    // not chosen.
    push_capped_line(text.names, child_text.names, budget);
    push_capped_line(text.embedded, child_text.embedded, budget);
    at = next;
  }
  push_capped_line(text.body, chosen, budget);
}

}  // namespace

const ByteRegex& ansi_escape_re() {
  static const ByteRegex pattern(R"(\x1b\[[0-9;]*[A-Za-z])", {.latin1 = true});
  return pattern;
}

void push_capped_line(std::string& target, std::string_view piece, std::size_t limit) {
  // Line feeds are added even past the limit, so the target may already exceed it and the
  // subtraction must not wrap. With limit 10 and 8 bytes held, a 5-byte ASCII piece adds 2 bytes
  // and a line feed, making 11; later pieces add only their line feed.
  const std::size_t room = target.size() >= limit ? 0 : limit - target.size();
  if (piece.size() > room) piece = piece.substr(0, utf8_cut(piece, room));
  target.append(piece);
  target.push_back('\n');
}

void walk_mail_part(const MailPart& part, std::string_view body, int depth, std::size_t budget, MailText& text) {
  if (part.content_type.starts_with("multipart/") && part.boundary) {
    walk_multipart(part, body, depth, budget, text);
    return;
  }
  if (part.content_type == "message/rfc822" || part.content_type == "message/global") {
    if (depth < MAIL_NESTING_LIMIT) {
      const std::string decoded = decode_transfer_encoding(part.transfer_encoding, body);
      push_capped_line(text.embedded, mail_message_text(decoded, depth + 1, budget), budget);
    }
  } else if (!part.is_attachment && is_text_type(part.content_type)) {
    std::string decoded = decode_transfer_encoding(part.transfer_encoding, body);
    // Cut before the charset and HTML steps, so that their work is bounded too.
    if (decoded.size() > kTextPartCap) decoded.resize(kTextPartCap);
    std::string content = decode_mail_charset(decoded, part.charset);
    if (part.content_type == "text/html") content = html_to_plain_text(content);
    push_capped_line(text.body, content, budget);
  }
  // Reached also for attachments whose content was not read, so their names can still be searched.
  if (part.filename) push_capped_line(text.names, *part.filename, budget);
}

std::string mail_message_text(std::string_view bytes, int depth, std::size_t budget) {
  while (!bytes.empty() && envelope_space(bytes.front())) bytes.remove_prefix(1);
  // The envelope line of a mailbox has no colon after "From", unlike the header field, and is
  // removed before the headers are split.
  if (bytes.starts_with("From ")) {
    const std::size_t nl = bytes.find('\n');
    bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
  }
  const MailHeaderSplit split = split_mail_header(bytes);
  if (split.kept.empty()) return {};
  const MailPart part = parse_mail_part_headers(split.kept);
  MailText text;
  walk_mail_part(part, split.body, depth, budget, text);
  std::string out = part.header_text;
  // The budget was applied to each of the three separately, so the joined text can be longer than
  // one budget.
  for (const std::string* piece : {&text.body, &text.names, &text.embedded}) {
    out.push_back('\n');
    out += *piece;
  }
  return out;
}

}  // namespace quendral

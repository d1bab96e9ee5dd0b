/*
 * Finds the encoding of a document from its bytes and turns it into text. read_html_text passes
 * the head to html_encoding_start, which refuses the bytes, settles the encoding or leaves it open
 * with a declared charset. In the open case the whole input goes through a Utf8Check in pieces,
 * and html_encoding_finish weighs that result against the declaration. Input that is already valid
 * UTF-8 comes back as a view, so the caller's bytes must outlive the result.
 */
#include "core/extract/html_encoding.h"

#include "core/extract/byte_regex.h"

#include <cstring>

#include "core/base/utf8.h"
#include "core/text/stream_decoder.h"

namespace quendral {
namespace {

constexpr std::size_t kUtf8Piece = 65536;

const ByteRegex& comment_and_script_pattern() {
  // Matched as latin1, one character a byte, since the encoding is not known yet and the bytes may
  // not be UTF-8.
  static const ByteRegex pattern("<!--.*?-->|<script.*?</script",
                                  {.latin1 = true, .case_sensitive = false, .dot_nl = true});
  return pattern;
}

const ByteRegex& charset_pattern() {
  static const ByteRegex pattern(R"((?:<meta[^>]*?charset|<\?xml[^>]*?encoding)\s*=\s*["']?\s*([a-z0-9_:.-]+))",
                                  {.latin1 = true, .case_sensitive = false});
  return pattern;
}

bool has_nul(std::string_view window) { return std::memchr(window.data(), 0, window.size()) != nullptr; }

// The charset the window declares outside comments and scripts.
std::optional<Encoding> declared_encoding(std::string_view window) {
  std::string cleaned;
  cleaned.reserve(window.size());
  std::string_view input(window.data(), window.size());
  std::string_view match;
  std::size_t at = 0;
  while (at <= window.size() &&
         comment_and_script_pattern().match(input, at, window.size(), ByteRegex::Anchor::none, &match, 1)) {
    const std::size_t start = static_cast<std::size_t>(match.data() - window.data());
    cleaned.append(window.substr(at, start - at));
    at = start + match.size();
    if (match.empty()) {
      if (at < window.size()) cleaned.push_back(window[at]);
      ++at;
    }
  }
  if (at < window.size()) cleaned.append(window.substr(at));
  std::string_view label;
  if (!ByteRegex::partial_match(cleaned, charset_pattern(), &label)) return std::nullopt;
  return encoding_for_label(std::string_view(label.data(), label.size()));
}

}  // namespace

std::size_t byte_order_mark_length(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return 3;
  if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) return 2;
  return 0;
}

HtmlEncodingStart html_encoding_start(std::string_view head) {
  using State = HtmlEncodingStart::State;
  HtmlEncodingStart start;
  // These come before the two-byte marks because FF FE 00 00 also starts with the UTF-16 mark FF
  // FE.
  if (head.size() >= 4 && (head.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
                           head.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)))
    return start;
  if (head.size() >= 3 && head.substr(0, 3) == "\xEF\xBB\xBF") return {State::Decided, utf8_encoding(), {}};
  if (head.size() >= 2 && head.substr(0, 2) == "\xFF\xFE") return {State::Decided, utf16le_encoding(), {}};
  if (head.size() >= 2 && head.substr(0, 2) == "\xFE\xFF") return {State::Decided, utf16be_encoding(), {}};
  const std::string_view window = head.substr(0, HTML_SNIFF_SIZE);
  if (has_nul(window)) return start;
  const std::optional<Encoding> declared = declared_encoding(window);
  // ISO-2022-JP is written in 7-bit bytes, so its text would pass the UTF-8 check; it has to be
  // settled before that.
  if (declared && declared->name == "ISO-2022-JP") return {State::Decided, *declared, {}};
  return {State::NeedsUtf8Check, windows1252_encoding(), declared};
}

Encoding html_encoding_finish(const HtmlEncodingStart& start, bool valid_utf8, std::string_view head) {
  if (start.state == HtmlEncodingStart::State::Decided) return start.encoding;
  if (valid_utf8 || looks_like_utf8(head)) return utf8_encoding();
  if (!start.declared) return windows1252_encoding();
  // The declaration was found by reading single bytes as ASCII letters, which UTF-16 text would
  // not allow, so such a label is passed over.
  switch (start.declared->kind) {
    case EncodingKind::Utf16Le:
    case EncodingKind::Utf16Be:
    case EncodingKind::Replacement:
      return windows1252_encoding();
    default:
      return *start.declared;
  }
}

void Utf8Check::feed(std::string_view piece) {
  if (!valid_ || piece.empty()) return;
  std::string joined;
  // A character split between pieces is joined first: after a piece ending in C3, a next piece
  // starting with A9 is checked as C3 A9.
  if (!carry_.empty()) {
    joined = carry_;
    joined.append(piece);
    piece = joined;
  }
  std::size_t end = piece.size();
  // A UTF-8 character has at most 4 bytes, so a cut one leaves 1 to 3 at the end.
  for (std::size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
    if (is_cut_utf8_character(piece.substr(piece.size() - back))) {
      end = piece.size() - back;
      break;
    }
  }
  if (!is_valid_utf8(piece.substr(0, end))) valid_ = false;
  carry_.assign(piece.substr(end));
}

std::optional<HtmlText> read_html_text(std::string_view bytes) {
  if (bytes.empty()) return HtmlText{};
  const std::string_view head = bytes.substr(0, HTML_HEAD_SIZE);
  const HtmlEncodingStart start = html_encoding_start(head);
  if (start.state == HtmlEncodingStart::State::NotText) return std::nullopt;
  bool valid = false;
  if (start.state == HtmlEncodingStart::State::NeedsUtf8Check) {
    Utf8Check check;
    for (std::size_t at = 0; at < bytes.size(); at += kUtf8Piece) check.feed(bytes.substr(at, kUtf8Piece));
    valid = check.valid();
  }
  const Encoding encoding = html_encoding_finish(start, valid, head);
  const std::string_view body = bytes.substr(byte_order_mark_length(bytes));
  HtmlText out;
  // The view starts behind the mark: EF BB BF 41 gives the one byte 41. Input that looked like
  // UTF-8 only at its head fails this test and is decoded into text of its own below.
  if (encoding.kind == EncodingKind::Utf8 && is_valid_utf8(body)) {
    out.view = body;
    return out;
  }
  out.is_view = false;
  out.owned = decode_bytes(encoding, body, false);
  return out;
}

}  // namespace quendral

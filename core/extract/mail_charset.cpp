/*
 * Undoes the transfer encoding of a mail body and decodes the resulting bytes into text, as two
 * separate calls made in that order. The charset step looks the label up with encoding_for_label
 * and then asks ICU, and the label also decides whether the bytes are decoded whole or line by
 * line. Going by line, each one is tested as UTF-8 before the declared charset is tried, so a
 * single body may mix both.
 */
#include "core/extract/mail_charset.h"

#include "core/extract/byte_regex.h"

#include "core/base/ascii_case.h"
#include "core/base/hex_digit.h"
#include "core/base/utf8.h"
#include "core/base/base64_digit.h"
#include "core/base/xml_reference.h"
#include "core/text/text_decoding.h"

namespace quendral {
namespace {

std::string decode_base64_body(std::string_view in) {
  std::string out;
  out.reserve(in.size() / 4 * 3);
  unsigned bits = 0;
  int pending = 0;
  char previous = 0;
  for (char c : in) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      previous = c;
      continue;
    }
    if (c == '=') {
      // Two digits hold 12 bits, of which the low four are filler: "QQ==" gives 16 * 64 + 16 =
      // 1040, and 1040 >> 4 is 65, "A". Three digits hold two bytes and two filler bits. Decoding
      // goes on after the padding, so joined base64 pieces are all read.
      if (pending == 2) out.push_back(static_cast<char>(bits >> 4));
      if (pending == 3) {
        out.push_back(static_cast<char>(bits >> 10));
        out.push_back(static_cast<char>((bits >> 2) & 0xFF));
      }
      bits = 0;
      pending = 0;
      previous = c;
      continue;
    }
    if (c == '-') {
      // Only two adjacent hyphens count as a delimiter; a single one is skipped.
      if (previous == '-') return {};
      previous = c;
      continue;
    }
    const int v = base64_digit_value(c);
    if (v < 0) return {};
    bits = (bits << 6) | static_cast<unsigned>(v);
    if (++pending == 4) {
      out.push_back(static_cast<char>((bits >> 16) & 0xFF));
      out.push_back(static_cast<char>((bits >> 8) & 0xFF));
      out.push_back(static_cast<char>(bits & 0xFF));
      bits = 0;
      pending = 0;
    }
    previous = c;
  }
  return out;
}

std::string decode_quoted_printable_body(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c != '=') {
      out.push_back(c);
      continue;
    }
    // An "=" before a line end, LF here or CRLF below, is a soft break: both vanish and the line
    // continues.
    if (i + 1 < in.size() && in[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (i + 2 < in.size() && in[i + 1] == '\r' && in[i + 2] == '\n') {
      i += 2;
      continue;
    }
    if (i + 2 < in.size() && hex_digit_value(in[i + 1]) >= 0 && hex_digit_value(in[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit_value(in[i + 1]) * 16 + hex_digit_value(in[i + 2])));
      i += 2;
      continue;
    }
    // An "=" that starts neither a break nor two hex digits is kept as it stands.
    out.push_back(c);
  }
  return out;
}

const ByteRegex& utf7_run() {
  // Matches a UTF-7 base64 run that is not closed by "-". The replacement puts the hyphen in, so
  // "+AGE b" becomes "+AGE- b"; runs already closed do not match.
  static const ByteRegex pattern(R"((\+[A-Za-z0-9+/]+)([^A-Za-z0-9+/-]|\z))", {.latin1 = true});
  return pattern;
}

std::string charset_lower(std::string_view s) {
  std::string out(s);
  lower_ascii_in_place(out);
  return out;
}

}  // namespace

std::string decode_transfer_encoding(std::string_view encoding, std::string_view body) {
  // The comparison is case-sensitive, so the encoding name must arrive in lower case.
  if (encoding.starts_with("base64")) return decode_base64_body(body.substr(0, MAIL_ENCODED_INPUT_CAP));
  if (encoding.starts_with("quoted-printable"))
    return decode_quoted_printable_body(body.substr(0, MAIL_ENCODED_INPUT_CAP));
  return std::string(body);
}

std::string decode_mail_line(std::string_view line, const Encoding& decoder, bool utf_label) {
  if (is_valid_utf8(line)) return std::string(line);
  if (utf_label || utf8_but_cut_short(line)) return to_valid_utf8(line);
  return decode_bytes(decoder, line, false);
}

std::string decode_mail_charset(std::string_view bytes, const std::optional<std::string>& label) {
  Encoding decoder = windows1252_encoding();
  bool utf_label = false;
  // Declared out here because the ICU Encoding keeps a pointer to its characters, which must live
  // until the last line is decoded.
  std::string icu_name;
  if (label) {
    const std::string lower = charset_lower(*label);
    std::optional<Encoding> found = encoding_for_label(lower);
    if (!found && icu_knows_encoding(lower.c_str())) {
      icu_name = lower;
      found = Encoding{"", EncodingKind::Icu, icu_name.c_str()};
    }
    // In UTF-16 and UCS a line feed spans several bytes, so cutting at the byte 0A would split
    // characters; these bodies go through the decoder in one call.
    const bool whole = lower.find("16") != std::string::npos || lower.find("ucs") != std::string::npos ||
                       lower.find("unicode") != std::string::npos || lower.find("utf-7") != std::string::npos ||
                       lower.find("utf7") != std::string::npos;
    if (whole && found) {
      if (lower.find('7') != std::string::npos) {
        std::string rewritten(bytes);
        ByteRegex::global_replace(&rewritten, utf7_run(), "\\1-\\2");
        return decode_bytes(*found, rewritten, true);
      }
      return decode_bytes(*found, bytes, true);
    }
    if (found) decoder = *found;
    utf_label = lower.find("utf") != std::string::npos;
  }
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t nl = bytes.find('\n', at);
    // The line feed stays with its line, so the decoded lines join without adding any: "a\nbc" is
    // cut into bytes 0-2 and 2-4.
    const std::size_t end = nl == std::string_view::npos ? bytes.size() : nl + 1;
    out += decode_mail_line(bytes.substr(at, end - at), decoder, utf_label);
    at = end;
  }
  return out;
}

}  // namespace quendral

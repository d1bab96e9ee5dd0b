/*
 * Finds draw.io diagram text in a file's bytes and lists the pages it holds. drawio_diagram_text
 * picks the way by file ending: PNG files are searched chunk by chunk, SVG files through the
 * content attribute of their root, and other files are taken as text if they carry a draw.io
 * element. Packed forms pass through inflate_capped and percent_decode_lossy before they are
 * accepted. drawio_pages then scans the resulting text for diagram elements without a full XML
 * parse. Input that does not fit gives an empty optional, not an error.
 */
#include "core/tools/drawio_source.h"

#include <cstdint>
#include <cstring>

#include "core/base/ascii_case.h"
#include "core/base/base64_digit.h"
#include "core/base/hex_digit.h"
#include "core/base/utf8.h"
#include "core/base/xml_reference.h"
#include "core/platform/loaded_zlib.h"
#include "core/text/white_space.h"

namespace quendral {

namespace {

bool starts_with_element(std::string_view text) { return trim_white_space_start(text).starts_with('<'); }

// A zlib stream (`raw`: bare DEFLATE) inflated, at most kDiagramReadCap
// bytes of it; none when broken, cut short or longer.
std::optional<std::string> inflate_capped(std::string_view in, bool raw) {
  auto lib = zlib_library();
  if (!lib) return std::nullopt;
  const ZlibLibrary& z = **lib;
  // Zeroed fields select zlib's own allocators, and they must be set before the init call.
  z_stream s{};
  // Window bits of 15 expect the zlib header and checksum, -15 bare DEFLATE. The version and
  // structure size are what the inflateInit2 macro would pass along.
  if (z.inflateInit2_(&s, raw ? -15 : 15, z.zlibVersion(), static_cast<int>(sizeof(z_stream))) != Z_OK)
    return std::nullopt;
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buffer[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    s.next_out = reinterpret_cast<Bytef*>(buffer);
    s.avail_out = sizeof buffer;
    rc = z.inflate(&s, Z_NO_FLUSH);
    const std::size_t got = sizeof buffer - s.avail_out;
    // Tested before appending, so `out` never grows past the cap. The error code makes the whole
    // result be dropped instead of being returned cut short.
    if (out.size() + got > kDiagramReadCap) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.append(buffer, got);
    if (rc == Z_BUF_ERROR && s.avail_in == 0) break;
  }
  z.inflateEnd(&s);
  // Only a stream that reached its end mark counts; input that ran out earlier is refused even
  // though `out` holds some bytes.
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// Needs four readable bytes from `at`. The casts through unsigned char keep bytes from 0x80 up
// from being sign-extended; 00 00 01 02 gives 258.
std::uint32_t big_endian32(std::string_view b, std::size_t at) {
  return (std::uint32_t(static_cast<unsigned char>(b[at])) << 24) |
         (std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 8) | std::uint32_t(static_cast<unsigned char>(b[at + 3]));
}

// The text of one tEXt, zTXt or iTXt chunk whose keyword names a diagram.
std::optional<std::string> chunk_text(std::string_view type, std::string_view data) {
  const std::size_t zero = data.find('\0');
  if (zero == std::string_view::npos) return std::nullopt;
  const std::string_view keyword = data.substr(0, zero);
  if (keyword != "mxfile" && keyword != "mxGraphModel") return std::nullopt;
  std::string_view rest = data.substr(zero + 1);
  if (type == "tEXt") return std::string(rest);
  if (type == "zTXt") {
    // The first byte after the keyword names the compression method and is skipped.
    if (rest.empty()) return std::nullopt;
    return inflate_capped(rest.substr(1), false);
  }
  if (type == "iTXt") {
    if (rest.size() < 3) return std::nullopt;
    // Two bytes follow the keyword, the compression flag and the method, and only the flag is
    // looked at.
    const bool compressed = rest[0] == 1;
    rest.remove_prefix(2);
    for (int field = 0; field < 2; ++field) {  // language tag, translated keyword
      const std::size_t end = rest.find('\0');
      if (end == std::string_view::npos) return std::nullopt;
      rest.remove_prefix(end + 1);
    }
    if (compressed) return inflate_capped(rest, false);
    return std::string(rest);
  }
  return std::nullopt;
}

std::optional<std::string> diagram_in_png(std::string_view bytes) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 20 || bytes.substr(0, 8) != std::string_view(kSignature, 8)) return std::nullopt;
  std::size_t at = 8;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence 12 bytes
  // beside the data. The checksum is stepped over unchecked.
  while (bytes.size() - at >= 12) {
    const std::uint64_t length = big_endian32(bytes, at);
    const std::string_view type = bytes.substr(at + 4, 4);
    // Subtracting on the right cannot wrap, as the loop condition holds at least 12 bytes, and it
    // avoids adding to a length taken from the file.
    if (length > bytes.size() - at - 12) break;
    const std::string_view data = bytes.substr(at + 8, static_cast<std::size_t>(length));
    // Moved on before the `continue` lines below, which would otherwise read the same chunk
    // forever. A chunk at 8 with 5 data bytes has them at 16 to 20, and the next chunk starts at
    // 25.
    at += 12 + static_cast<std::size_t>(length);
    if (data.empty()) continue;
    std::optional<std::string> text = chunk_text(type, data);
    if (!text) continue;
    // The text may be percent-encoded, as in "%3Cmxfile%3E" for "<mxfile>". A chunk that does not
    // decode to an element is passed over and the search goes on.
    std::string decoded = percent_decode_lossy(to_valid_utf8(*text));
    if (starts_with_element(decoded)) return decoded;
  }
  return std::nullopt;
}

// Text with XML references decoded; none for a reference that is not one.
std::optional<std::string> xml_unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    // The helper gets the part between "&" and ";", so "lt" for "&lt;". A bare "&" makes the whole
    // text fail.
    const std::size_t semi = text.find(';', i + 1);
    if (semi == std::string_view::npos || !append_xml_reference(out, text.substr(i + 1, semi - i - 1)))
      return std::nullopt;
    i = semi;
  }
  return out;
}

bool is_name_char(char c) {
  // strchr also finds the terminating zero of its list, so a zero byte has to be ruled out first.
  return c != '\0' && !std::strchr(" \t\r\n/>=", c);
}

// The value of the first "content" attribute of the root element, when
// that element is an svg element; none otherwise.
std::optional<std::string> svg_content_attribute(std::string_view text) {
  std::size_t at = 0;
  // Steps over processing instructions and comments as a whole, so that a "<" inside one is not
  // taken for the root element.
  for (;;) {
    at = text.find('<', at);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<?")) {
      const std::size_t end = text.find("?>", at + 2);
      if (end == std::string_view::npos) return std::nullopt;
      at = end + 2;
    } else if (rest.starts_with("<!--")) {
      const std::size_t end = text.find("-->", at + 4);
      if (end == std::string_view::npos) return std::nullopt;
      at = end + 3;
    } else if (rest.starts_with("<!")) {
      return std::nullopt;  // a document type declaration
    } else {
      break;
    }
  }
  std::size_t i = at + 1;
  const std::size_t name_start = i;
  while (i < text.size() && is_name_char(text[i])) ++i;
  std::string_view name = text.substr(name_start, i - name_start);
  // A namespace prefix is dropped, so "svg:svg" counts as svg.
  if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  if (name != "svg") return std::nullopt;
  // Each pass reads one attribute and leaves `i` after its closing quote. The end of the tag, or
  // anything malformed before "content" is found, gives none.
  for (;;) {
    while (i < text.size() && std::strchr(" \t\r\n", text[i]) && text[i] != '\0') ++i;
    if (i >= text.size() || text[i] == '>' || text[i] == '/') return std::nullopt;
    const std::size_t attr_start = i;
    while (i < text.size() && is_name_char(text[i])) ++i;
    const std::string_view attr = text.substr(attr_start, i - attr_start);
    if (attr.empty()) return std::nullopt;
    while (i < text.size() && std::strchr(" \t\r\n", text[i]) && text[i] != '\0') ++i;
    if (i >= text.size() || text[i] != '=') return std::nullopt;
    ++i;
    while (i < text.size() && std::strchr(" \t\r\n", text[i]) && text[i] != '\0') ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return std::nullopt;
    const char quote = text[i++];
    const std::size_t end = text.find(quote, i);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view value = text.substr(i, end - i);
    i = end + 1;
    // XML allows no raw "<" in an attribute value, so one here means the tag was not read
    // properly.
    if (value.find('<') != std::string_view::npos) return std::nullopt;
    if (attr == "content") return xml_unescaped(value);
  }
}

std::optional<std::string> diagram_in_svg(std::string_view bytes) {
  const std::string text = to_valid_utf8(bytes);
  std::optional<std::string> content = svg_content_attribute(text);
  if (!content) return std::nullopt;
  // The attribute holds either the XML itself or a packed form, undone in this order: Base64, bare
  // DEFLATE, percent-encoding.
  if (starts_with_element(*content)) return content;
  std::optional<std::string> packed = decode_base64(trim_white_space(*content));
  if (!packed) return std::nullopt;
  std::optional<std::string> xml = inflate_capped(*packed, true);
  // Invalid UTF-8 is refused here, not repaired as the outer text is.
  if (!xml || !is_valid_utf8(*xml)) return std::nullopt;
  std::string decoded = percent_decode_lossy(*xml);
  if (!starts_with_element(decoded)) return std::nullopt;
  return decoded;
}

bool word_char(char c) {
  // Bytes from 0x80 up count as part of a word, so a non-ASCII letter next to a name makes it a
  // different name. Plain char may be signed, hence the cast.
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

// The value of `name="…"` in an element's attribute text, when it is one
// whole attribute (not the end of another's name).
std::optional<std::string_view> name_attribute(std::string_view attrs) {
  // A hit that does not fit only moves the search on. In `rename="x" name="Plan"` the first hit
  // follows an "e" and is skipped, and the second gives Plan.
  for (std::size_t at = attrs.find("name"); at != std::string_view::npos; at = attrs.find("name", at + 1)) {
    if (at > 0 && word_char(attrs[at - 1])) continue;
    std::size_t i = at + 4;
    while (i < attrs.size() && std::strchr(" \t\r\n\f\v", attrs[i]) && attrs[i] != '\0') ++i;
    if (i >= attrs.size() || attrs[i] != '=') continue;
    ++i;
    while (i < attrs.size() && std::strchr(" \t\r\n\f\v", attrs[i]) && attrs[i] != '\0') ++i;
    if (i >= attrs.size() || attrs[i] != '"') continue;
    const std::size_t end = attrs.find('"', i + 1);
    if (end == std::string_view::npos) continue;
    return attrs.substr(i + 1, end - i - 1);
  }
  return std::nullopt;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An incomplete or non-hex sequence stays as written: "%4" at the end of the text and "%zz"
    // both come out unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const char a = text[i + 1], b = text[i + 2];
      int value = -1;
      if (a == '+') value = hex_digit_value(b);
      else if (hex_digit_value(a) >= 0 && hex_digit_value(b) >= 0) value = hex_digit_value(a) * 16 + hex_digit_value(b);
      if (value >= 0) {
        out.push_back(static_cast<char>(value));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  // UTF-8 is repaired only once everything is decoded, since a character may span several
  // sequences, such as "%C3%A9".
  return to_valid_utf8(out);
}

// The ending decides alone, whatever its case: a file named .png without a diagram chunk gives
// none and is not tried as text.
std::optional<std::string> drawio_diagram_text(std::string_view name, std::string_view bytes) {
  if (bytes.size() > kDiagramReadCap) bytes = bytes.substr(0, kDiagramReadCap);
  const std::string lower = ascii_lower(name);
  if (lower.ends_with(".png")) return diagram_in_png(bytes);
  if (lower.ends_with(".svg")) return diagram_in_svg(bytes);
  std::string text = to_valid_utf8(bytes);
  if (text.find("<mxfile") == std::string::npos && text.find("<mxGraphModel") == std::string::npos)
    return std::nullopt;
  return text;
}

// Gives one entry per diagram element in document order, which export_drawio_file relies on to
// match names with page numbers.
std::vector<Message> drawio_pages(std::string_view diagram) {
  std::vector<Message> pages;
  for (std::size_t at = diagram.find("<diagram"); at != std::string_view::npos;
       at = diagram.find("<diagram", at + 1)) {
    const std::size_t after = at + 8;
    if (after < diagram.size() && word_char(diagram[after])) continue;  // "<diagramX" is another element
    const std::size_t close = diagram.find('>', after);
    if (close == std::string_view::npos) break;
    const std::string_view attrs = diagram.substr(after, close - after);
    std::optional<std::string> name;
    if (auto raw = name_attribute(attrs))
      if (auto text = xml_unescaped(*raw); text && !trim_white_space(*text).empty()) name = std::move(text);
    if (name) pages.push_back(Message::as_is(std::move(*name)));
    else pages.emplace_back("export.page", std::vector<MessageArg>{{"n", std::to_string(pages.size() + 1)}});
    at = close;
  }
  // A bare graph model without a diagram element around it counts as one page.
  if (pages.empty() && diagram.find("<mxGraphModel") != std::string_view::npos)
    pages.emplace_back("export.page", std::vector<MessageArg>{{"n", "1"}});
  return pages;
}

}  // namespace quendral

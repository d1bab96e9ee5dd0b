/*
 * Checks that a diagram's XML is found in plain, SVG and PNG files and that its pages get the
 * right names. The inputs are built here: percent_encoded, deflated and base64 pack the text, and
 * svg_with_content or png_chunk and png_with wrap it the way a file would. page_words sends the
 * result of drawio_diagram_text through drawio_pages and renders the names, so one expected list
 * serves for many file forms. The fixture sets the language first, because fallback names such as
 * "Page 1" are translated messages.
 */
#include "core/tools/drawio_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/i18n/language.h"
#include "core/i18n/render.h"
#include "core/platform/loaded_zlib.h"

namespace quendral {
namespace {

// The slash in the second name must come through untouched, even though a name may later look like
// a path.
constexpr char kTwoPages[] =
    "<mxfile><diagram id=\"a\" name=\"Overview\"><mxGraphModel/></diagram>"
    "<diagram id=\"b\" name=\"Rack/Top\"><mxGraphModel/></diagram></mxfile>";

// DEFLATE of `text`: raw (no header) or as a zlib stream.
std::string deflated(const std::string& text, bool raw) {
  const ZlibLibrary& z = **zlib_library();
  z_stream s{};
  // This is the function behind zlib's deflateInit2 macro, so the version and the structure size
  // that the macro would add are passed by hand. A window of -15 gives raw data and 15 adds the
  // zlib header and checksum.
  EXPECT_EQ(z.deflateInit2_(&s, 9, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY, z.zlibVersion(),
                            static_cast<int>(sizeof(z_stream))),
            Z_OK);
  // The spare 1024 bytes leave room for small texts that grow when packed, so a single call with
  // Z_FINISH can reach the end of the stream.
  std::string out(text.size() + 1024, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(z.deflate(&s, Z_FINISH), Z_STREAM_END);
  // Cuts off the unused zero bytes, which would otherwise pass for data after the stream.
  out.resize(s.total_out);
  z.deflateEnd(&s);
  return out;
}

std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Three bytes become four digits of six bits: "hi!" gives "aGkh".
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts keep bytes above 0x7f from being sign-extended and spilling ones into their
    // neighbours, which matters for packed data.
    const std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kDigits[(v >> k) & 63];
  }
  // One byte left over gives two digits and "==", two give three digits and "=". The unused low
  // bits are zero, as a strict decoder demands: "hi" gives "aGk=".
  if (i + 1 == bytes.size()) {
    const std::uint32_t v = std::uint8_t(bytes[i]) << 16;
    out += std::string{kDigits[(v >> 18) & 63], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
    out += std::string{kDigits[(v >> 18) & 63], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

std::string percent_encoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type is needed twice: std::isalnum must not be given a negative value, and c >> 4
  // has to stay within the 16 hex digits.
  for (unsigned char c : text) {
    if (std::isalnum(c)) out += static_cast<char>(c);
    else out += std::string{'%', kHex[c >> 4], kHex[c & 15]};
  }
  return out;
}

std::string xml_escaped(const std::string& text) {
  std::string out;
  // Working from the input into a separate string in one pass keeps the ampersand of a new "&lt;"
  // from being escaped again.
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

// The content is inserted as it stands, so callers escape it first, or leave a bad entity in to
// test that. The declaration and the comment make the reader step over what precedes the root
// element.
std::string svg_with_content(const std::string& content) {
  return "<?xml version=\"1.0\"?>\n<!-- made by draw.io -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
         "content=\"" + content + "\"><rect/></svg>";
}

std::string png_chunk(const std::string& type, const std::string& data) {
  std::string out;
  const std::uint32_t n = static_cast<std::uint32_t>(data.size());
  // The length is written with its highest byte first and counts the data alone, not the type or
  // the checksum.
  out += std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  // The four checksum bytes are left at zero, so these inputs work only as long as the reader does
  // not verify them.
  out += type + data + std::string(4, '\0');
  return out;
}

std::string png_with(const std::string& chunks) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", std::string(13, '\1')) + chunks +
         png_chunk("IEND", "");
}

// A missing diagram and a diagram without pages both give an empty list, so the test for files
// without a diagram asks drawio_diagram_text directly.
std::vector<std::string> page_words(const std::optional<std::string>& diagram) {
  std::vector<std::string> out;
  if (!diagram) return out;
  for (const Message& m : drawio_pages(*diagram)) out.push_back(render(m));
  return out;
}

class DrawioSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { set_language("en-GB"); }
};

TEST_F(DrawioSourceTest, TheDiagramIsFoundInEveryFormDrawioWritesIt) {
  const std::vector<std::string> pages{"Overview", "Rack/Top"};
  const std::string text(kTwoPages);
  // The reader has to undo these steps in reverse: base64, then raw inflate, then percent
  // decoding.
  const std::string packed = base64(deflated(percent_encoded(text), true));
  // The lengths are given because the literals hold zero bytes that would end a plain C string.
  // For zTXt, "mxfile" plus the terminator and the method byte makes 8; for iTXt, the compression
  // flag, the method, "en" and two more terminators bring it to 13. Mixed-case file names, a byte
  // order mark, single quotes and a prefixed svg root must work too.
  const std::pair<const char*, std::string> cases[] = {
      {"Plan.drawio", text},
      {"Plan.dio", "\xEF\xBB\xBF" + text},
      {"Plan.drawio.svg", svg_with_content(xml_escaped(text))},
      {"Plan.drawio.svg", svg_with_content("  " + packed + "\n")},
      {"Plan.DRAWIO.SVG", "<svg:svg content='" + xml_escaped(text) + "'/>"},
      {"Plan.drawio.png", png_with(png_chunk("zTXt", std::string("mxfile\0\0", 8) + deflated(percent_encoded(text), false)))},
      {"Plan.drawio.png", png_with(png_chunk("tEXt", std::string("mxfile\0", 7) + percent_encoded(text)))},
      {"Plan.drawio.png",
       png_with(png_chunk("iTXt", std::string("mxfile\0\1\0en\0\0", 13) + deflated(text, false)))},
      // A text chunk of another keyword is passed by for the one after it.
      {"Plan.drawio.png",
       png_with(png_chunk("tEXt", std::string("Software\0", 9) + text) +
                png_chunk("tEXt", std::string("mxGraphModel\0", 13) + text))},
  };
  for (const auto& [name, bytes] : cases) EXPECT_EQ(page_words(drawio_diagram_text(name, bytes)), pages) << name << "\n" << bytes;
}

TEST_F(DrawioSourceTest, FilesWithoutAFindableDiagramGiveNone) {
  const std::string text(kTwoPages);
  // The escaped text is a good diagram in itself, so the DOCTYPE, the html root and the content
  // placed on an inner element are what turn those SVG files away. The base64 case decodes well
  // and fails one step later, at inflating.
  const std::pair<const char*, std::string> cases[] = {
      {"a.drawio", "just words"},
      {"a.drawio.svg", "<!DOCTYPE svg><svg content=\"" + xml_escaped(text) + "\"/>"},
      {"a.drawio.svg", "<html content=\"" + xml_escaped(text) + "\"/>"},
      {"a.drawio.svg", svg_with_content("&bogus;")},
      {"a.drawio.svg", svg_with_content("not base64!")},
      {"a.drawio.svg", svg_with_content(base64("not deflate"))},
      {"a.drawio.svg", "<svg width=\"1\"><g content=\"" + xml_escaped(text) + "\"/></svg>"},
      {"a.drawio.png", png_with(png_chunk("tEXt", std::string("Comment\0", 8) + text))},
      {"a.drawio.png", png_with(png_chunk("zTXt", std::string("mxfile\0\0", 8) + "broken"))},
      {"a.drawio.png", "\x89PNG\r\n\x1a\n"},
      // A chunk claiming more data than the file holds ends the walk.
      {"a.drawio.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\x7f\xff\xff\xff", 4) + "tEXtmxfile" + text},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(drawio_diagram_text(name, bytes)) << name << "\n" << bytes;
}

TEST_F(DrawioSourceTest, PagesAreNamedByTheirDiagramElements) {
  // A missing, blank or undecodable name falls back to the page's position counted from 1, so the
  // third element becomes "Page 3" even after a named one. The tag and the attribute must match
  // whole: "diagrams" is no page and "filename" is no name. A bare mxGraphModel counts as one
  // page, an empty mxfile as none.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {kTwoPages, {"Overview", "Rack/Top"}},
      {"<mxfile><diagram id=\"x\"><mxGraphModel/></diagram><diagram name=\"Fish &amp; Chips\"/></mxfile>",
       {"Page 1", "Fish & Chips"}},
      {"<mxfile><diagram name=\"   \"/><diagram name=\"&#x41;&#66;\"/><diagram name=\"&nope;\"/></mxfile>",
       {"Page 1", "AB", "Page 3"}},
      {"<diagram  name = \"Spaced\" ><diagrams name=\"not a page\">", {"Spaced"}},
      {"<diagram filename=\"f\" name=\"Real\">", {"Real"}},
      {"<mxGraphModel><root/></mxGraphModel>", {"Page 1"}},
      {"<mxfile/>", {}},
  };
  for (const auto& [text, pages] : cases) EXPECT_EQ(page_words(text), pages) << text;
}

TEST_F(DrawioSourceTest, PercentDecodingKeepsWhatIsNoByte) {
  // A percent sign without two usable characters after it stays as text. "%+A" does decode, since
  // "+A" reads as the number 10, a newline. A plus sign alone is no blank here, and a byte that is
  // not valid UTF-8 becomes U+FFFD.
  const std::pair<std::string, std::string> cases[] = {
      {"%3Cmx%3e", "<mx>"}, {"%+A", "\n"}, {"100%", "100%"}, {"%zz%4", "%zz%4"}, {"%C3%A9", "\u00e9"},
      {"%FF", "\uFFFD"},    {"a+b", "a+b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode_lossy(in), out) << in;
}

TEST_F(DrawioSourceTest, Base64IsReadStrictly) {
  EXPECT_EQ(decode_base64("aGk="), "hi");
  EXPECT_EQ(decode_base64("aGkh"), "hi!");
  // Empty input is a success with an empty result, which differs from the missing result of broken
  // input.
  EXPECT_EQ(decode_base64(""), "");
  // These fail for missing padding, padding in the middle, a trailing newline, a character outside
  // the alphabet, and leftover bits: "l" is 37, binary 100101, and its last two bits should be
  // zero before a single "=".
  for (const char* broken : {"aGk", "aG=k", "aGk=\n", "a*k=", "aGl="}) EXPECT_FALSE(decode_base64(broken)) << broken;
}

}  // namespace
}  // namespace quendral

/*
 * Checks the steps that turn the bytes of a web page into UTF-8: choosing the encoding from a
 * mark, a declaration or the bytes themselves, decoding character references, and stopping at the
 * size cap. Small helpers turn each step into a string comparison. Encoding labels are looked up
 * separately, because a page may declare its charset under many names.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/encoding_label.h"
#include "core/extract/html_encoding.h"
#include "core/extract/html_reference.h"

namespace quendral {
namespace {

std::string decoded(std::string_view bytes) {
  const std::optional<HtmlText> text = read_html_text(bytes);
  return text ? std::string(text->text()) : std::string("<none>");
}

// Starts from an empty string, far below the cap, so that only the decoding of references shows.
std::string references(std::string_view data) {
  std::string out;
  push_within_text_cap(out, data);
  return out;
}

TEST(HtmlDecoding, ByteOrderMarksAndNulBytes) {
  // FF FE followed by two NULs is the UTF-32 mark, not UTF-16, and is refused. The lengths are
  // explicit because of the NULs.
  EXPECT_EQ(decoded(std::string("\xFF\xFE\0\0h\0i\0", 8)), "<none>");
  EXPECT_EQ(decoded(std::string("\xFF\xFEh\0\xE9\0", 6)), "h\xC3\xA9");
  EXPECT_EQ(decoded(std::string("\xFE\xFF\0h", 4)), "h");
  EXPECT_EQ(decoded("\xEF\xBB\xBFok"), "ok");
  std::string page(10000, 'a');
  // Index 8191 is the last of the first 8192 bytes, where a NUL marks the page as binary; one byte
  // later it no longer does.
  page[8191] = '\0';
  EXPECT_EQ(decoded(page), "<none>");
  page[8191] = 'a';
  page[8192] = '\0';
  EXPECT_NE(decoded(page), "<none>");
  EXPECT_EQ(decoded(""), "");
}

TEST(HtmlDecoding, DeclaredCharsetOutsideCommentsOnly) {
  const std::string body = "<p>\xCF\xF0\xE8\xE2\xE5\xF2</p>";  // "Привет" in windows-1251
  const std::string meta = "<meta charset=\"windows-1251\">";
  EXPECT_EQ(decoded("<html><head>" + meta + "</head>" + body), "<html><head>" + meta + "</head><p>Привет</p>");
  // With the declaration hidden in a comment, the bytes CF F0 are read as windows-1252 and give
  // two accented Latin letters.
  const std::string hidden = decoded("<!-- " + meta + " -->" + body);
  EXPECT_NE(hidden.find("\xC3\x8F\xC3\xB0"), std::string::npos) << "read as windows-1252";
  // A declaration past the sniffing window is not seen.
  EXPECT_NE(decoded(std::string(8200, ' ') + meta + body).find("\xC3\x8F"), std::string::npos);
  // UTF-16 declared without a mark falls back to windows-1252 for invalid UTF-8.
  EXPECT_EQ(decoded("<meta charset=utf-16>\xE9"), "<meta charset=utf-16>\xC3\xA9");
  // ISO-2022-JP is taken as declared: its escapes switch to JIS X 0208.
  EXPECT_EQ(decoded("<meta charset=iso-2022-jp>\x1B$B$\"\x1B(B"), "<meta charset=iso-2022-jp>\xE3\x81\x82");
}

TEST(HtmlDecoding, Utf8CheckAndDamagedUtf8) {
  const std::string good = "caf\xC3\xA9 ";
  std::string mostly;
  for (int i = 0; i < 5; ++i) mostly += good;
  mostly += "\xE9";
  // Five good sequences against one bad byte: the page stays UTF-8 and the bad byte becomes
  // U+FFFD.
  EXPECT_EQ(decoded(mostly), std::string(mostly, 0, mostly.size() - 1) + "\xEF\xBF\xBD");
  // As many bad as good sequences: windows-1252.
  EXPECT_EQ(decoded("\xC3\xA9\xE9"), "\xC3\x83\xC2\xA9\xC3\xA9");
  // Cut at the very end: not valid UTF-8.
  EXPECT_EQ(decoded("ab\xE2\x82"), "ab\xC3\xA2\xE2\x80\x9A");
  // Valid UTF-8 comes back as a view of the input.
  const std::string page = "<p>\xC3\xA9</p>";
  // Valid input is not copied, so the bytes must outlive the result.
  EXPECT_TRUE(read_html_text(page)->is_view);
}

TEST(HtmlReferences, DecodedAsBrowsersDo) {
  // References are decoded once, so "&amp;amp;" gives "&amp;". Some names work without a
  // semicolon, as in "&lt3", but not before a letter, as in "&ampx". In "&#1234567890" the number
  // stops after eight digits, is beyond Unicode and gives U+FFFD, and "90" stays as text. That
  // literal is split because "9" would continue the hex escape.
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"&#x41;", "A"},     {"&#X41;", "A"},        {"&#65", "A"},          {"&#0;", "\xEF\xBF\xBD"},
      {"&#55296;", "\xEF\xBF\xBD"},                 {"&#128;", "\xE2\x82\xAC"}, {"&#150;", "\xE2\x80\x93"},
      {"&#;", "&#;"},      {"&amp;amp;", "&amp;"}, {"&lt3", "<3"},         {"&hellip", "&hellip"},
      {"&Hellip;", "&Hellip;"},                     {"&apos;", "'"},        {"&ampx", "&ampx"},
      {"&lang;", "\xE3\x80\x88"},                   {"&nbsp", "\xC2\xA0"},  {"&#x000000041;", "A"},
      {"&#1234567890", "\xEF\xBF\xBD" "90"},         {"a & b", "a & b"},     {"&", "&"},
  };
  for (const Case& c : cases) EXPECT_EQ(references(c.in), c.out) << c.in;
}

TEST(HtmlReferences, SinkNeverPassesOneByteOverTheCap) {
  TextSink sink;
  // Room is left for two bytes, one up to the cap and one past it, so only "ab" of the six letters
  // fits.
  sink.text.assign(DOCUMENT_TEXT_CAP - 1, 'x');
  push_html_text(sink, "abcdef");
  EXPECT_EQ(sink.text.size(), HTML_SINK_LIMIT);
  push_html_text(sink, "more");
  EXPECT_EQ(sink.text.size(), HTML_SINK_LIMIT);
  // A character is never cut: "é" does not fit in one byte.
  sink.text.assign(DOCUMENT_TEXT_CAP, 'x');
  push_html_text(sink, "\xC3\xA9");
  EXPECT_EQ(sink.text.size(), DOCUMENT_TEXT_CAP);
}

TEST(EncodingLabels, StandardNamesAndAliases) {
  // Blanks around a label and its case are ignored. The name that comes back may differ from the
  // label: Latin1 is treated as windows-1252.
  EXPECT_EQ(encoding_for_label(" Latin1 ")->name, "windows-1252");
  EXPECT_EQ(encoding_for_label("utf-16")->name, "UTF-16LE");
  EXPECT_EQ(encoding_for_label("ISO-2022-KR")->name, "replacement");
  EXPECT_EQ(encoding_for_label("cp1251")->name, "windows-1251");
  // An unknown label gives a null result, which callers have to test before they use the name.
  EXPECT_FALSE(encoding_for_label("utf-7"));
  EXPECT_FALSE(encoding_for_label(""));
}

}  // namespace
}  // namespace quendral

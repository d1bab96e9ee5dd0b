/*
 * Tests three things against literal inputs: the XML pull reader, the attribute lookup and the
 * relationship list. For the reader, events() chains a byte source with a piece limit, a text
 * reader and the pull reader, pulls until the end or an error, and flattens the events into
 * strings to compare. Running one input at several piece sizes exposes results that depend on
 * where a read ends. The other two tests call their functions directly, on a hand-built event and
 * on whole parts as strings.
 */
#include "core/extract/xml_pull_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/extract/relationships.h"
#include "core/extract/xml_attr_value.h"

namespace quendral {
namespace {

// A source that hands out its bytes in pieces of at most `step`.
class XmlPieceReader final : public ByteReader {
 public:
  XmlPieceReader(std::string data, std::size_t step) : data_(std::move(data)), step_(step) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    // The smallest of the caller's room, the step and the bytes left wins: with ample room, step 7
    // and 10 bytes of data, the reads give 7, 3 and then 0, which marks the end.
    const std::size_t n = std::min({size, step_, data_.size() - at_});
    std::memcpy(buffer, data_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string data_;
  std::size_t step_;
  std::size_t at_ = 0;
};

// The events of `xml` as short texts, runs of character data joined.
std::vector<std::string> events(const std::string& xml, std::size_t step = 1 << 20) {
  XmlPieceReader source(xml, step);
  StreamTextReader text(source);
  XmlPullReader reader(text);
  std::vector<std::string> out;
  for (;;) {
    const XmlEvent e = reader.next();
    std::string line;
    switch (e.kind) {
      case XmlEventKind::Start: line = "<" + std::string(e.name) + "|" + std::string(e.attributes) + ">"; break;
      case XmlEventKind::Empty: line = "<" + std::string(e.name) + "|" + std::string(e.attributes) + "/>"; break;
      case XmlEventKind::End: line = "</" + std::string(e.name) + ">"; break;
      case XmlEventKind::Reference: line = "&" + std::string(e.name) + ";"; break;
      case XmlEventKind::Text: line = "T:" + std::string(e.text); break;
      case XmlEventKind::CData: line = "C:" + std::string(e.text); break;
      case XmlEventKind::Eof: line = "EOF"; break;
      case XmlEventKind::Error: line = "ERROR"; break;
    }
    // Text may arrive in more or fewer pieces as the fill size changes, so neighbours of one kind
    // are joined: "T:ab" and "T:cd" become "T:abcd". A reference in between, or a change from text
    // to CDATA, starts a new entry.
    const std::string kind = line.substr(0, 2);
    if ((kind == "T:" || kind == "C:") && !out.empty() && out.back().substr(0, 2) == kind)
      out.back() += line.substr(2);
    else
      out.push_back(line);
    if (e.kind == XmlEventKind::Eof || e.kind == XmlEventKind::Error) break;
  }
  return out;
}

using Events = std::vector<std::string>;

TEST(XmlPullReaderTest, GivesTheEventsWhateverTheFillSizes) {
  struct Case {
    std::string xml;
    Events want;
  };
  // Attributes are expected raw, with their leading blank and quotes. In the first case the byte
  // order mark, declaration, doctype and comment give no event.
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"y\">]><!-- c > d --><a x='1>2' y=\"3\">t&amp;u</a>",
       {"<a| x='1>2' y=\"3\">", "T:t", "&amp;", "T:u", "</a>", "EOF"}},
      // End tags are never checked against start tags.
      {"<a><b>x</a></c><d/>", {"<a|>", "<b|>", "T:x", "</a>", "</c>", "<d|/>", "EOF"}},
      {"<p:sp>a<![CDATA[<b>]]]]>c]]></p:sp>", {"<p:sp|>", "T:a", "C:<b>]]", "T:c]]>", "</p:sp>", "EOF"}},
      // A "&" that starts no reference is text.
      {"<a>R&D & co;x &</a>", {"<a|>", "T:R&D & co;x &", "</a>", "EOF"}},
      {"<a>&#x41;&nbsp;</a >", {"<a|>", "&#x41;", "&nbsp;", "</a>", "EOF"}},
      // Tags and text longer than a vector's sixteen bytes: a ">" inside a
      // value, a quote inside a value of the other quote, a quote not
      // behind "=" that opens nothing.
      {"<row spans=\"1:10\" x = 'a>b\"c' note=\"it's > 16\" z\"w>0123456789abcdefghij&amp;k</row>"
       "<c r=\"AB123\" t=\"inlineStr\" s=\"12\"/>",
       {"<row| spans=\"1:10\" x = 'a>b\"c' note=\"it's > 16\" z\"w>", "T:0123456789abcdefghij", "&amp;", "T:k",
        "</row>", "<c| r=\"AB123\" t=\"inlineStr\" s=\"12\"/>", "EOF"}},
      {"<a><b", {"<a|>", "ERROR"}},
      {"<a>< b/>", {"<a|>", "ERROR"}},
      {"<a><![CDATA[never ends", {"<a|>", "C:never ends", "ERROR"}},
      {"<a><!-- never ends", {"<a|>", "ERROR"}},
      // Text stops where the text stops being UTF-8.
      {"<a>ok\xFFnot</a>", {"<a|>", "T:ok", "EOF"}},
  };
  for (const Case& c : cases) {
    // Steps of one byte split every multi-byte mark, such as "]]>"; the last step is longer than
    // these inputs, so it never cuts them.
    for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1} << 20})
      EXPECT_EQ(events(c.xml, step), c.want) << c.xml << " in pieces of " << step;
  }
}

TEST(XmlPullReaderTest, RefusesMarkupOverFourMebibytes) {
  // The value alone is as long as the limit, so the few bytes of tag or comment around it push the
  // markup over.
  const std::string value(XmlPullReader::kLongestMarkup, 'v');
  EXPECT_EQ(events("<a x=\"" + value + "\"/>", 8192), (Events{"ERROR"}));
  EXPECT_EQ(events("<a/><!--" + value + "-->", 8192), (Events{"<a|/>", "ERROR"}));
  // Text and CDATA of any length pass in pieces.
  const Events long_text = events("<a>" + value + value + "</a>", 8192);
  // Start tag, one joined text, end tag and EOF; the 2 added to the size below is the "T:" prefix.
  ASSERT_EQ(long_text.size(), 4u);
  EXPECT_EQ(long_text[1].size(), 2 + 2 * value.size());
}

TEST(XmlAttributeTest, FindsByLocalNameAndUnescapes) {
  const XmlEvent e{XmlEventKind::Start, "Relationship",
                   " r:id=\"rId7\" Target=\"first\" Target=\"second\" bad v=\"a &amp; b\" raw=\"x &bogus; y\""
                   " tabs=\"a\tb\nc\" num='&#233;'", {}};
  // The name asked for is compared with the part behind the prefix, so "id" finds r:id and "r:id"
  // finds nothing.
  EXPECT_EQ(xml_attr_value(e, "id"), "rId7");
  EXPECT_EQ(xml_attr_value(e, "r:id"), std::nullopt);
  EXPECT_EQ(xml_attr_value(e, "Target"), "first");
  EXPECT_EQ(xml_attr_value(e, "v"), "a & b");
  EXPECT_EQ(xml_attr_value(e, "raw"), "x &bogus; y");
  EXPECT_EQ(xml_attr_value(e, "tabs"), "a b c");
  EXPECT_EQ(xml_attr_value(e, "num"), "\u00e9");
  EXPECT_EQ(xml_attr_value(e, "bad"), std::nullopt);
  EXPECT_EQ(xml_attr_value(e, "missing"), std::nullopt);
}

TEST(RelationshipsTest, ResolvesTargetsAndStopsAt1024) {
  const std::string part =
      "<Relationships><Relationship Id=\"a\" Type=\"t/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/>"
      "<pr:Relationship Id=\"b\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"c\" Target=\"../media/a.png\"></Relationship><Other Id=\"d\"/></Relationships>";
  const std::vector<Relationship> list = read_relationships(part, "xl/");
  ASSERT_EQ(list.size(), 3u);
  // A leading slash means the package root, so the base "xl/" is not put before it. A relative
  // target gets the base as it stands, and ".." is not folded.
  EXPECT_EQ(list[0].Target, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(list[0].Type, "t/worksheet");
  EXPECT_EQ(list[1].Target, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(list[1].Id, "b");
  EXPECT_EQ(list[1].Type, "");
  EXPECT_EQ(read_relationships(part, "word/")[2].Target, "word/../media/a.png");

  std::string many = "<Relationships>";
  for (int i = 0; i < 2000; ++i) many += "<Relationship Id=\"r" + std::to_string(i) + "\" Target=\"x\"/>";
  const std::vector<Relationship> first = read_relationships(many + "</Relationships>", "");
  // Of 2000 entries, r0 to r1023 are kept in order; the rest are dropped without losing the list.
  ASSERT_EQ(first.size(), 1024u);
  EXPECT_EQ(first.back().Id, "r1023");
  // A part that breaks off keeps what came before.
  EXPECT_EQ(read_relationships("<Relationships><Relationship Id=\"a\"/><Relation", "").size(), 1u);
}

}  // namespace
}  // namespace quendral

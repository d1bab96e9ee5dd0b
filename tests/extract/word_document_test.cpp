/*
 * Checks how Word and OpenDocument files become text, on two levels. The walker tests pass the XML
 * of one part straight to walk_word_part, with a WordStyles object that a walk over styles fills
 * and a later walk over text consults. The document tests pack parts into a zip file in a scratch
 * folder and run extract_word_document on it, which adds the order of the parts, their number and
 * the refusal of files that cannot be read. The expected strings include the line breaks and
 * spaces that paragraphs and cells produce.
 */
#include "core/extract/word_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/extract/word_part_walker.h"
#include "tests/extract/scratch_dir.h"
#include "tests/extract/zlib_fixture.h"

namespace quendral {
namespace {

using testing::ZipMember;

constexpr const char* kW = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";

// Wraps the content in a document that declares the w prefix. The content is inserted as it is, so
// a caller has to pass well-formed XML.
std::string body(const std::string& inner) {
  return std::string("<w:document ") + kW + "><w:body>" + inner + "</w:body></w:document>";
}

// One paragraph with one run. The properties go before the text, because the walker must know that
// a run is hidden when it reaches the text.
std::string para(const std::string& text, const std::string& run_properties = "") {
  return "<w:p><w:r>" + (run_properties.empty() ? "" : "<w:rPr>" + run_properties + "</w:rPr>") + "<w:t>" + text +
         "</w:t></w:r></w:p>";
}

// The text of one part walked with the styles given.
std::string walked(const std::string& xml, WordStyles& styles, const WordFormat& format = office_open_xml_format()) {
  // `styles` is both input and output: walking a styles part fills it, walking a body reads it. A
  // test with styles must therefore walk the styles first and pass the same object again.
  SliceTextReader reader(xml);
  TextSink sink;
  walk_word_part(reader, format, sink, styles);
  return sink.text;
}

// For parts that need no styles: starts from an empty table, so nothing carries over from an
// earlier walk.
std::string walked(const std::string& xml) {
  WordStyles styles;
  return walked(xml, styles);
}

TEST(WordPartWalker, HiddenRunsStayOutUnlessSwitchedOff) {
  struct Case {
    const char* properties;
    bool shown;
  };
  // The bare element hides, and so does the value 1; 0, off and false switch it off. specVanish
  // hides like vanish.
  const Case cases[] = {{"<w:vanish/>", false},          {R"(<w:vanish w:val="0"/>)", true},
                        {R"(<w:vanish w:val="off"/>)", true}, {R"(<w:vanish w:val="false"/>)", true},
                        {R"(<w:vanish w:val="1"/>)", false}, {"<w:specVanish/>", false}};
  for (const Case& c : cases)
    EXPECT_EQ(walked(body(para("secret", c.properties))).find("secret") != std::string::npos, c.shown)
        << c.properties;
}

TEST(WordPartWalker, StylesHideThroughTheirChain) {
  // Child takes the hidden state from Hid. Shown is based on Hid too, but its own false wins, and
  // Below takes its answer from Shown without going on to Hid.
  const std::string styles_xml = std::string("<w:styles ") + kW + ">" +
                                 R"(<w:style w:type="character" w:styleId="Hid"><w:rPr><w:vanish/></w:rPr></w:style>)"
                                 R"(<w:style w:type="character" w:styleId="Child"><w:basedOn w:val="Hid"/></w:style>)"
                                 R"(<w:style w:type="character" w:styleId="Shown"><w:basedOn w:val="Hid"/>)"
                                 R"(<w:rPr><w:vanish w:val="false"/></w:rPr></w:style>)"
                                 R"(<w:style w:type="character" w:styleId="Below"><w:basedOn w:val="Shown"/></w:style>)"
                                 "</w:styles>";
  WordStyles styles;
  // Called for what it puts into `styles`; the text it returns is not needed.
  walked(styles_xml, styles);
  const auto run = [](const char* style, const char* text) {
    return std::string("<w:p><w:r><w:rPr><w:rStyle w:val=\"") + style + "\"/></w:rPr><w:t>" + text +
           "</w:t></w:r></w:p>";
  };
  const std::string text =
      walked(body(run("Hid", "one") + run("Child", "two") + run("Shown", "three") + run("Below", "four")), styles);
  EXPECT_EQ(text.find("one"), std::string::npos);
  EXPECT_EQ(text.find("two"), std::string::npos);
  EXPECT_NE(text.find("three"), std::string::npos);
  EXPECT_NE(text.find("four"), std::string::npos);
}

TEST(WordPartWalker, ParagraphMarksAndDefaultsDecideAsTheyShould) {
  // A vanish on the paragraph mark hides nothing of the paragraph's text.
  EXPECT_EQ(walked(body(R"(<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr><w:r><w:t>kept</w:t></w:r></w:p>)")),
            "\nkept\n");
  // Document defaults hide runs nothing else speaks for.
  WordStyles styles;
  // A default for the whole document, which applies when neither the run nor a style decides.
  walked(std::string("<w:styles ") + kW + "><w:docDefaults><w:rPrDefault><w:rPr><w:vanish/></w:rPr>" +
             "</w:rPrDefault></w:docDefaults></w:styles>",
         styles);
  // The hidden text is gone but its paragraph still gives its two line breaks.
  EXPECT_EQ(walked(body(para("gone")), styles), "\n\n");
}

TEST(WordPartWalker, RemovedTextTablesAndDropCaps) {
  // Deleted text stays out and inserted text is taken, so the paragraph reads as if the changes
  // were accepted.
  EXPECT_EQ(walked(body(R"(<w:p><w:del><w:r><w:delText>old</w:delText></w:r></w:del>)"
                        R"(<w:ins><w:r><w:t>new</w:t></w:r></w:ins></w:p>)")),
            "\nnew\n");
  // A paragraph moved away leaves nothing, not even its line breaks; compare the hidden run above.
  EXPECT_EQ(walked(body(R"(<w:moveFrom><w:p><w:r><w:t>moved</w:t></w:r></w:p></w:moveFrom>)")), "");
  // Inside a table the paragraphs are set off by spaces instead of line breaks, so the cells of a
  // row share one line, and the line break comes at the end of the row.
  EXPECT_EQ(walked(body("<w:tbl><w:tr><w:tc>" + para("A") + "</w:tc><w:tc>" + para("B") + "</w:tc></w:tr></w:tbl>")),
            " A   B  \n");
  // A drop cap is stored as a paragraph of its own; it has to be joined to the next one, or the
  // word would be split into "H" and "ello".
  EXPECT_EQ(walked(body(R"(<w:p><w:pPr><w:framePr w:dropCap="drop"/></w:pPr><w:r><w:t>H</w:t></w:r></w:p>)" +
                        para("ello"))),
            "\nHello\n");
  // A tab inside a hidden run still gives its space: only text is hidden.
  EXPECT_EQ(walked(body(R"(<w:p><w:r><w:rPr><w:vanish/></w:rPr><w:tab/><w:t>x</w:t></w:r></w:p>)")), "\n \n");
}

TEST(WordPartWalker, DropDownFieldsShowTheChosenEntry) {
  const auto list = [](const std::string& result) {
    return body("<w:p><w:ffData><w:ddList>" + result +
                R"(<w:listEntry w:val="A"/><w:listEntry w:val="B"/><w:listEntry w:val="C"/></w:ddList></w:ffData></w:p>)");
  };
  // The result counts from zero, so 1 picks B. Without a result the first entry is taken.
  EXPECT_EQ(walked(list(R"(<w:result w:val="1"/>)")), "\n B \n");
  EXPECT_EQ(walked(list("")), "\n A \n");
}

TEST(WordPartWalker, OpenDocumentHidesSectionsStylesAndHistory) {
  // The styles stand in the same part, ahead of the body, so a single walk both collects and uses
  // them. V is based on the hidden H but switches the display on again, so "seen" stays. The
  // change history, the hidden section and the name of the annotation's author are left out. The
  // five spaces of text:s shrink to one, and &nbsp; becomes a plain space.
  const std::string content =
      R"(<office:document-content><office:automatic-styles>)"
      R"(<style:style style:name="H"><style:text-properties text:display="none"/></style:style>)"
      R"(<style:style style:name="V" style:parent-style-name="H"><style:text-properties text:display="true"/></style:style>)"
      R"(</office:automatic-styles><office:body><office:text>)"
      R"(<text:tracked-changes><text:p>history</text:p></text:tracked-changes>)"
      R"(<text:section text:display="none"><text:p>hidden section</text:p></text:section>)"
      R"(<text:p>a<text:span text:style-name="H">gone</text:span>b<text:span text:style-name="V">seen</text:span></text:p>)"
      R"(<text:p>x<text:s text:c="5"/>y&nbsp;z</text:p>)"
      R"(<office:annotation><dc:creator>Ann</dc:creator><text:p>remark</text:p></office:annotation>)"
      R"(</office:text></office:body></office:document-content>)";
  WordStyles styles;
  EXPECT_EQ(walked(content, styles, open_document_format()), "\nabseen\n\nx y z\n\nremark\n");
}

class WordDocumentTest : public testing::ScratchDirTest {
 protected:
  // Returns nullopt when the document is refused, which keeps that apart from a document that was
  // read and has no text.
  std::optional<std::string> read(const std::string& name, const std::vector<ZipMember>& members) {
    TextSink sink;
    if (!extract_word_document(write(name, testing::zip_bytes(members)), UINT64_MAX, sink)) return std::nullopt;
    return sink.text;
  }
};

TEST_F(WordDocumentTest, PartsComeBodyFirstInNaturalOrder) {
  // The members are stored in a mixed order, so the order of the text cannot come from the
  // archive. Comparing the names as plain strings would put header10 before header2.
  const std::string text = read("a.docx", {{"word/comments.xml", body(para("comment"))},
                                            {"word/header10.xml", body(para("header ten"))},
                                            {"word/footer1.xml", body(para("footer"))},
                                            {"word/header2.xml", body(para("header two"))},
                                            {"word/endnotes.xml", body(para("endnote"))},
                                            {"word/footnotes.xml", body(para("footnote"))},
                                            {"word/document.xml", body(para("body"))}})
                               .value();
  std::size_t at = 0;
  for (const char* piece : {"body", "header two", "header ten", "footer", "footnote", "endnote", "comment"}) {
    // Each search begins where the last piece was found, so a piece that comes too early in the
    // text is not found and the test stops.
    const std::size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << " in " << text;
    at = found;
  }
}

TEST_F(WordDocumentTest, AtMostAHundredPartsAreRead) {
  std::vector<ZipMember> members;
  // Stored from 150 down to 1: the parts must be sorted before the limit of a hundred is applied,
  // or the high numbers would be the ones kept. The dot after each number keeps "h1." from
  // matching inside "h10.".
  for (int i = 150; i >= 1; --i)
    members.push_back({"word/header" + std::to_string(i) + ".xml", body(para("h" + std::to_string(i) + "."))});
  const std::string text = read("many.docx", members).value();
  EXPECT_NE(text.find("h1."), std::string::npos);
  EXPECT_NE(text.find("h100."), std::string::npos);
  EXPECT_EQ(text.find("h101."), std::string::npos);
}

TEST_F(WordDocumentTest, OpenDocumentStylesLinesOnceAndEncryptionRefused) {
  std::string styles = "<office:document-styles><office:master-styles>";
  // Five master pages repeat one footer line, which must appear once in the text.
  for (int i = 0; i < 5; ++i) styles += "<style:master-page><style:footer><text:p>Company footer</text:p></style:footer></style:master-page>";
  styles += "</office:master-styles></office:document-styles>";
  const std::string content = "<office:document-content><office:body><office:text><text:p>Body</text:p>"
                              "</office:text></office:body></office:document-content>";
  const std::string text = read("a.odt", {{"content.xml", content}, {"styles.xml", styles}}).value();
  EXPECT_NE(text.find("Body"), std::string::npos);
  // The first and the last find agree when the line occurs once, but also when it is absent, so
  // the next check is needed as well.
  EXPECT_EQ(text.find("Company footer"), text.rfind("Company footer"));
  EXPECT_NE(text.find("Company footer"), std::string::npos);

  // The mark in the manifest is enough for a refusal, although content.xml is readable here.
  EXPECT_FALSE(read("locked.odt", {{"META-INF/manifest.xml",
                                    "<manifest:manifest><manifest:file-entry><manifest:encryption-data/>"
                                    "</manifest:file-entry></manifest:manifest>"},
                                   {"content.xml", content}})
                   .has_value());
}

TEST_F(WordDocumentTest, NotAPackageIsNoDocument) {
  TextSink sink;
  // Neither an empty file nor one that is no zip archive is a document; both give false.
  EXPECT_FALSE(extract_word_document(write("empty.docx", ""), UINT64_MAX, sink));
  EXPECT_FALSE(extract_word_document(write("plain.docx", "just text"), UINT64_MAX, sink));
}

TEST(WordNaturalOrder, DigitsCompareAsNumbers) {
  EXPECT_TRUE(natural_name_less("word/header2.xml", "word/header10.xml"));
  EXPECT_FALSE(natural_name_less("word/header10.xml", "word/header2.xml"));
  // A number sorts before the name without one. Comparing bytes would say the opposite, since '.'
  // is 0x2E and '1' is 0x31.
  EXPECT_TRUE(natural_name_less("word/header1.xml", "word/header.xml"));
  // Equal names are not less than each other, as a sort with this comparison requires.
  EXPECT_FALSE(natural_name_less("a", "a"));
}

}  // namespace
}  // namespace quendral

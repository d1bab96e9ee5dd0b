#include "core/indexer/file_text_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/extract/scratch_dir.h"
#include "tests/extract/zlib_fixture.h"

namespace quendral {
namespace {

using testing::ZipMember;
using testing::zip_bytes;

std::vector<ZipMember> word_text_package() {
  return {{"[Content_Types].xml", "<Types/>", true},
          {"word/document.xml",
           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
           R"(<w:p><w:r><w:t>Tender   for</w:t></w:r><w:r><w:t xml:space="preserve"> the bridge</w:t></w:r></w:p>)"
           R"(<w:p><w:r><w:t>Second paragraph</w:t></w:r></w:p></w:body></w:document>)",
           true}};
}

std::vector<ZipMember> sheet_package() {
  return {{"xl/workbook.xml",
           R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
           R"(<sheet name="Stock" sheetId="1" r:id="rId1"/></sheets></workbook>)",
           true},
          {"xl/_rels/workbook.xml.rels",
           R"(<Relationships><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
           R"(relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
          {"xl/worksheets/sheet1.xml",
           R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>hexbolt</t></is></c>)"
           R"(<c r="B1"><v>1234</v></c></row><row r="2"><c r="A2" t="inlineStr"><is><t>wingnut</t></is></c>)"
           R"(<c r="B2"><v>56</v></c></row></sheetData></worksheet>)",
           true}};
}

std::string deck_slide(const std::string& text) {
  return "<p:sld xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + text +
         "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

std::vector<ZipMember> deck_package() {
  return {{"ppt/slides/slide2.xml", deck_slide("Closing remarks"), true},
          {"ppt/slides/slide1.xml", deck_slide("Quarterly results &lt;number&gt; of &lt;count&gt;"), true}};
}

std::vector<ZipMember> book_package() {
  return {{"mimetype", "application/epub+zip"},
          {"META-INF/container.xml",
           R"(<?xml version="1.0"?><container xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>)"
           R"(<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)",
           true},
          {"OEBPS/content.opf",
           R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf"><metadata )"
           R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Sea Stories</dc:title></metadata><manifest>)"
           R"(<item id="c1" href="one.xhtml" media-type="application/xhtml+xml"/></manifest>)"
           R"(<spine><itemref idref="c1"/></spine></package>)",
           true},
          {"OEBPS/one.xhtml",
           R"(<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>t</title></head>)"
           R"(<body><p>The whale surfaced</p></body></html>)",
           true}};
}

class StreamFileText : public testing::ScratchDirTest {
 protected:
  // The pieces handed over, and how the read ended.
  std::pair<std::vector<std::string>, TextReadOutcome> stream(const std::string& name, const std::string& bytes) {
    std::vector<std::string> pieces;
    const TextReadOutcome outcome =
        stream_file_text(write(name, bytes), [&](std::string_view piece) { pieces.emplace_back(piece); });
    return {pieces, outcome};
  }
};

// Each kind of document reaches the index as its words, cleaned the way
// plain text is, with a slide's placeholders left out.
TEST_F(StreamFileText, DocumentsAreReadByTheirKind) {
  struct Case {
    const char* name;
    std::vector<ZipMember> members;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"tender.docx", word_text_package(), {"Tender for the bridge", "Second paragraph"}},
      {"stock.xlsx", sheet_package(), {"Stock", "hexbolt 1234", "wingnut 56"}},
      {"Deck.PPTX", deck_package(), {"Quarterly results of", "Closing remarks"}},
      {"sea.epub", book_package(), {"Sea Stories", "The whale surfaced"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [pieces, outcome] = stream(c.name, zip_bytes(c.members));
    EXPECT_EQ(outcome, TextReadOutcome::Complete);
    EXPECT_EQ(pieces, c.pieces) << ::testing::PrintToString(pieces);
  }
}

// Source code keeps its lines and indentation, and a run of blank lines
// between them comes as one empty piece; other text is words, and its
// blank lines give nothing.
TEST_F(StreamFileText, BlankLinesComeAsEmptyPiecesOnlyInCode) {
  struct Case {
    const char* name;
    const char* bytes;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"main.c", "int a;\n\n\n  int   b;  \n\nint c;\n", {"int a;", "", "  int   b;", "", "int c;"}},
      {"notes.txt", "one   two\n\n\nthree\n", {"one two", "three"}},
      {"lead.c", "\n\nint a;\n", {"int a;"}},  // nothing before the first text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [pieces, outcome] = stream(c.name, c.bytes);
    EXPECT_EQ(outcome, TextReadOutcome::Complete);
    EXPECT_EQ(pieces, c.pieces) << ::testing::PrintToString(pieces);
  }
}

TEST_F(StreamFileText, ADocumentThatCannotBeReadIsNoText) {
  for (const char* name : {"broken.docx", "broken.pptx", "broken.epub"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(stream(name, "PK\x03\x04 but nothing more").second, TextReadOutcome::NotText);
  }
}

}  // namespace
}  // namespace quendral

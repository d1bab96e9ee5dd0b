/*
 * Builds spreadsheet packages part by part in memory, in XML and in binary records, and compares
 * the text extracted from them with the lines expected. Xlsx turns a few strings into the zip
 * members of an XML workbook, and xlsb_members does the same for one fixed binary workbook;
 * text_of zips either and runs extract_xls. The large sheet goes through extractor_for instead,
 * and the part limits and the escape decoder are called directly. Sheets, relationships and shared
 * strings are tied by ids and positions, so their order in the fixtures matters.
 */
#include "core/extract/ooxml_workbook.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/extract/extract_xls.h"
#include "core/extract/extractor_choice.h"
#include "core/extract/ooxml_escapes.h"
#include "tests/extract/biff_fixture.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/extract/scratch_dir.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ZipMember;
using testing::write_file;
using testing::zip_bytes;

// xlsb_members makes its own copy by replacing the first "workbook.xml" in this text, so that name
// has to stay in the target.
const std::string kPackageRels =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
         type + "\" Target=\"" + target + "\"/>";
}

std::string shared_strings_xml(const std::vector<std::string>& items) {
  std::string x = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  for (const std::string& i : items) x += "<si>" + i + "</si>";
  return x + "</sst>";
}

// An XML workbook: each sheet's <sheetData> content, shared strings (each
// the inside of an <si>), and the styles part.
struct Xlsx {
  // Pairs of sheet name and row XML; the position gives the ids, so the first pair becomes rId1
  // and sheet1.xml.
  std::vector<std::pair<std::string, std::string>> sheets;
  std::vector<std::string> shared;
  // The whole part, root element included, unlike the shared strings; empty leaves the part out.
  std::string styles;
  std::string workbook_pr;
  bool package_rels = true;

  std::vector<ZipMember> members() const {
    std::vector<ZipMember> m;
    if (package_rels) m.push_back({"_rels/.rels", kPackageRels});
    std::string wb = R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
                     workbook_pr + "<sheets>";
    std::string rels = "<Relationships>";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      wb += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      rels += rel("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
      m.push_back({"xl/worksheets/sheet" + n + ".xml", "<worksheet><sheetData>" + sheets[i].second + "</sheetData></worksheet>", true});
    }
    wb += "</sheets></workbook>";
    // Both relationships are written even when their parts are left out below, so a book without
    // shared strings or styles also tests that extraction goes on when a target has no member.
    rels += rel("rIdS", "sharedStrings", "sharedStrings.xml") + rel("rIdY", "styles", "styles.xml") + "</Relationships>";
    m.push_back({"xl/workbook.xml", wb, true});
    m.push_back({"xl/_rels/workbook.xml.rels", rels});
    if (!shared.empty()) m.push_back({"xl/sharedStrings.xml", shared_strings_xml(shared), true});
    if (!styles.empty()) m.push_back({"xl/styles.xml", styles});
    return m;
  }
};

class OoxmlWorkbookTest : public testing::ScratchDirTest {
 protected:
  std::optional<std::string> text_of(const std::vector<ZipMember>& members) {
    TextSink sink;
    if (!extract_xls(write("book.xlsx", zip_bytes(members)), UINT64_MAX, sink)) return std::nullopt;
    return sink.text;
  }
};

// Sheet "Data": A1 the text x, B1 the number 3, A2 nothing, B2 the text y;
// sheet "Empty" without cells.
Xlsx data_book() {
  Xlsx book;
  book.shared = {"<t>x</t>", "<t>y</t>"};
  book.sheets = {{"Data", R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>3</v></c></row>)"
                          R"(<row r="2"><c r="B2" t="s"><v>1</v></c></row>)"},
                 {"Empty", ""}};
  return book;
}

TEST_F(OoxmlWorkbookTest, WritesASheetNameLineThenALinePerRow) {
  // Row 2 has no A2 cell and starts with y, without a tab for the gap. A name line ends in a line
  // break even when no rows follow, as after Empty.
  EXPECT_EQ(text_of(data_book().members()), "Data\nx\t3\ny\nEmpty\n");
  // Without "_rels/.rels" the workbook is found where it usually lies.
  Xlsx bare = data_book();
  bare.package_rels = false;
  EXPECT_EQ(text_of(bare.members()), "Data\nx\t3\ny\nEmpty\n");
  // A package that is no workbook.
  EXPECT_EQ(text_of({{"word/document.xml", "<w:document/>"}}), std::nullopt);
}

TEST_F(OoxmlWorkbookTest, WritesEachCellAsItShows) {
  struct Case {
    const char* what;
    std::string cells;
    std::string row;
  };
  // Cells that show nothing are dropped together with their tab: index 7 lies past the five
  // strings, and an error value or inf gives no text. The word true is not 1 and so gives FALSE.
  // An escaped carriage return ends as a space, while _x00G1_ stays because G is no hex digit. In
  // the last case &#51; is the digit 3 and picks string 3, and 0&#52; reads as 04 and picks string
  // 4.
  const std::vector<Case> cases = {
      {"string index past the table", R"(<c t="s"><v>0</v></c><c t="s"><v>7</v></c><c t="s"><v>1</v></c>)", "x\ty"},
      {"booleans", R"(<c t="b"><v> 1 </v></c><c t="b"><v>true</v></c>)", "TRUE\tFALSE"},
      {"error and date", R"(<c t="e"><v>#DIV/0!</v></c><c t="d"><v>2024-03-01T10:00:00</v></c>)", "2024-03-01 10:00:00"},
      {"number or not", R"(<c><v>abc</v></c><c><v>1e3</v></c><c><v> 0.1 </v></c><c><v>inf</v></c>)", "abc\t1000\t0.1"},
      {"formula text is never taken", R"(<c><f>SUM(A1:A2)</f><v>5</v></c>)", "5"},
      {"inline rich text joined", R"(<c t="inlineStr"><is><r><t>ab</t></r><r><t>cd</t></r></is></c>)", "abcd"},
      {"escapes and controls", R"(<c t="str"><v>a_x000D_b</v></c><c t="str"><v>_x00G1_</v></c>)", "a b\t_x00G1_"},
      {"references", R"(<c t="str"><v>&lt;&amp;&#x41;&#66;&nbsp;</v></c>)", "<&AB"},
      {"shared escape", R"(<c t="s"><v>2</v></c><c t="s"><v>3</v></c><c t="s"><v>4</v></c>)", "a b\t_x00G1_\tbase"},
      {"shared index with references and spaces", R"(<c t="s"><v>&#51;</v></c><c t="s"><v>0&#52;</v></c><c t="s"><v> 1 </v></c>)",
       "_x00G1_\tbase\ty"},
  };
  for (const Case& c : cases) {
    Xlsx book;
    book.shared = {"<t>x</t>", "<t>y</t>", "<t>a_x000D_b</t>", "<t>_x00G1_</t>",
                   "<r><t>ba</t></r><rPh><t>PHONETIC</t></rPh><r><t>se</t></r>"};
    book.sheets = {{"S", "<row>" + c.cells + "</row>"}};
    EXPECT_EQ(text_of(book.members()), "S\n" + c.row) << c.what;
  }
}

TEST_F(OoxmlWorkbookTest, FormatsNumbersByTheirCellFormat) {
  Xlsx book;
  // The formats that count are the four in the first cellXfs. Were cellStyleXfs counted too, s="0"
  // would turn into a date; were the second cellXfs appended, s="4" would find format 14 instead
  // of nothing.
  book.styles = R"(<styleSheet><numFmts><numFmt numFmtId="170" formatCode="0.0%"/><numFmt numFmtId="171" formatCode="[h]:mm:ss"/>)"
                R"(</numFmts><cellStyleXfs><xf numFmtId="14"/></cellStyleXfs>)"
                R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="170"/><xf numFmtId="171"/></cellXfs>)"
                R"(<cellXfs><xf numFmtId="14"/></cellXfs></styleSheet>)";
  book.sheets = {{"S", R"(<row><c s="0"><v>45000.5</v></c><c s="1"><v>45000.5</v></c><c s="2"><v>0.125</v></c>)"
                       R"(<c s="3"><v>1.5</v></c><c s="4"><v>1</v></c><c s="+1"><v>1</v></c><c s="x"><v>1</v></c></row>)"}};
  // Day 45000.5 is noon on 2023-03-15, and 1.5 days under [h] is 36 hours rather than 12. A style
  // of +1 is read as 1 and gives a date, while 4 and x name no format and leave the plain number.
  EXPECT_EQ(text_of(book.members()), "S\n45000.5\t2023-03-15 12:00:00\t12.5%\t36:00:00\t1\t1900-01-01\t1");
  book.workbook_pr = R"(<workbookPr date1904="1"/>)";
  // For the same number the 1904 system gives a date four years and a day later, here in both date
  // cells; the percentage and the elapsed hours stay.
  EXPECT_EQ(text_of(book.members()), "S\n45000.5\t2027-03-16 12:00:00\t12.5%\t36:00:00\t1\t1904-01-02\t1");
}

TEST_F(OoxmlWorkbookTest, KeepsTheFirst256SheetsAndNamesWithoutParts) {
  Xlsx book;
  for (int i = 0; i < 300; ++i) book.sheets.push_back({"S" + std::to_string(i), ""});
  const std::optional<std::string> text = text_of(book.members());
  ASSERT_TRUE(text);
  // S255 is the 256th sheet, and a sheet without rows gives exactly one line break, so the count
  // shows that no further sheet was named.
  EXPECT_TRUE(text->ends_with("\nS255\n"));
  EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 256);

  // A sheet whose relationship is missing keeps its name line.
  std::vector<ZipMember> members = data_book().members();
  // Only the id in the relationships changes, so the workbook still asks for rId1, finds no part
  // and loses the rows but not the name.
  for (ZipMember& m : members)
    if (m.name == "xl/_rels/workbook.xml.rels") m.data.replace(m.data.find("rId1"), 4, "rId9");
  EXPECT_EQ(text_of(members), "Data\nEmpty\n");
}

TEST_F(OoxmlWorkbookTest, AddsCommentsAfterTheSheets) {
  std::vector<ZipMember> members = data_book().members();
  members.push_back({"xl/comments1.xml",
                     R"(<comments><authors><author>Someone</author></authors><commentList>)"
                     R"(<comment ref="A1" authorId="0"><text><r><t>check this</t></r></text></comment>)"
                     R"(<comment ref="B1" authorId="0"><text></text></comment>)"
                     R"(<comment ref="B2" authorId="0"><text><t>and &amp; that</t></text></comment>)"
                     R"(</commentList></comments>)"});
  // Each comment ends its own line, so the empty one leaves a blank line; the author's name is
  // left out. No relationship names the comments part, so it is found without one.
  EXPECT_EQ(text_of(members), "Data\nx\t3\ny\nEmpty\ncheck this\n\nand & that\n");
}

// A sheet of many rows as the viewer's text of the file shows it: every
// kind of cell, shared strings of rich runs with phonetic guides and
// references, inline strings, escapes and characters of several bytes, so
// that tags, references, runs and characters fall across every boundary
// of the buffers the parts stream through.
TEST_F(OoxmlWorkbookTest, ALargeSheetReadsWholeThroughTheViewersEntry) {
  Xlsx book;
  book.shared = {"<t>plain</t>",
                 R"(<r><rPr><b/><sz val="11"/><rFont val="Calibri"/></rPr><t>Bold</t></r>)"
                 R"(<r><t xml:space="preserve"> and plain</t></r>)",
                 R"(<r><t>漢</t></r><rPh sb="0" eb="1"><t>かん</t></rPh><r><t>字</t></r><phoneticPr fontId="1"/>)",
                 "<t>&quot;q&quot; &#x263A; &#66;&amp;</t>",
                 "<t>tab_x0009_in</t>",
                 "<t/>",
                 "<t>" + std::string(10000, 'L') + "é</t>"};
  // What each shared string must give, in the same order, so the two lists have to change
  // together. The empty sixth entry tests a cell that yields neither text nor tab.
  const std::vector<std::string> shown = {"plain", "Bold and plain", "漢字", "\"q\" \u263A B&", "tab in", "",
                                          std::string(10000, 'L') + "é"};
  std::string cells;
  std::string expected = "Big";
  // Rows 5000, 10000, 15000 and 20000 take string 6, the long one; the rest cycle through 0 to 5,
  // so row 5 has an empty first cell.
  for (int i = 1; i <= 20000; ++i) {
    const std::string n = std::to_string(i);
    std::vector<std::string> row;
    cells += "<row r=\"" + n + "\">";
    cells += i % 3 == 0 ? "<c t=\"s\" s=\"0\" r=\"A" + n + "\">" : "<c r=\"A" + n + "\" t=\"s\">";
    // The long string, past a buffer's size, now and then.
    const std::size_t index = i % 5000 == 0 ? 6 : i % 6;
    cells += "<v>" + std::to_string(index) + "</v></c>";
    row.push_back(shown[index]);
    cells += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><r><rPr><i/></rPr><t>in" + n +
             "</t></r><r><t xml:space=\"preserve\"> é&amp;</t></r><rPh sb=\"0\" eb=\"1\"><t>PH</t></rPh></is></c>";
    row.push_back("in" + n + " é&");
    cells += "<c r=\"C" + n + "\"><v>" + n + ".5</v></c>";
    row.push_back(n + ".5");
    cells += "<c r=\"D" + n + "\" t=\"b\"><v>" + std::to_string(i % 2) + "</v></c>";
    row.push_back(i % 2 ? "TRUE" : "FALSE");
    cells += "<c r=\"E" + n + "\" t=\"str\"><f>A1&amp;B1</f><v>a&lt;b→" + n + "</v></c>";
    row.push_back("a<b→" + n);
    cells += "</row>";
    expected += "\n";
    // A tab is owed only between cells that have text: row 5 starts directly with its second cell.
    bool first = true;
    for (const std::string& cell : row) {
      if (cell.empty()) continue;
      if (!first) expected += "\t";
      expected += cell;
      first = false;
    }
  }
  book.sheets = {{"Big", cells}};
  const std::string file = write("big.xlsx", zip_bytes(book.members()));
  const std::optional<ExtractorFn> entry = extractor_for(file);
  ASSERT_TRUE(entry);
  const std::optional<std::string> text = (*entry)(file, NO_READ_LIMIT);
  ASSERT_TRUE(text);
  // Equal sizes are asserted first because std::mismatch below walks expected as far as text goes
  // and would run past a shorter one. Comparing inside EXPECT_TRUE keeps a failure from printing
  // both texts whole.
  ASSERT_EQ(text->size(), expected.size());
  EXPECT_TRUE(*text == expected) << "first difference at byte "
                                 << std::mismatch(text->begin(), text->end(), expected.begin()).first - text->begin();
}

// The binary form: the same workbook in records gives the same lines.
std::string record(unsigned type, const std::string& data) {
  // Seven bits a byte, lowest first, with the high bit set while more follow: type 156 becomes 9C
  // 01. Zero still takes one byte. A value too big for `most` bytes would be cut short, so types
  // must stay below 16384 and data below 256 MiB.
  auto varint = [](std::uint32_t v, int most) {
    std::string out;
    for (int i = 0; i < most; ++i) {
      const unsigned char b = v & 0x7F;
      v >>= 7;
      out += static_cast<char>(v != 0 ? (b | 0x80) : b);
      if (v == 0) break;
    }
    return out;
  };
  return varint(type, 2) + varint(static_cast<std::uint32_t>(data.size()), 4) + data;
}
// A count, then each byte as a 16-bit unit; this suits ASCII only, since a UTF-8 character of two
// bytes would become two units.
std::string wide(const std::string& text) {
  std::string out = testing::u32(static_cast<std::uint32_t>(text.size()));
  for (char c : text) out += testing::u16(static_cast<unsigned char>(c));
  return out;
}

// The contents of data_book as records, plus one comment, so the same sheet lines are expected.
// The name passed in must start with "xl/", which is cut off to get the relationship's target.
std::vector<ZipMember> xlsb_members(const std::string& sheet_member) {
  using testing::f64;
  using testing::u16;
  using testing::u32;
  const std::string workbook = record(153, u32(0)) + record(156, u32(0) + u32(1) + wide("rId1") + wide("Data")) +
                               record(156, u32(0) + u32(2) + wide("rId2") + wide("Empty"));
  const std::string shared = record(19, std::string(1, '\0') + wide("x")) + record(19, std::string(1, '\0') + wide("y"));
  const std::string styles = record(617, "") + record(47, u16(0) + u16(0)) + record(47, u16(0) + u16(14)) + record(618, "");
  // The value 99 after record 146 must not show up in the text, so a reader that goes on past that
  // record fails the test.
  const std::string sheet = record(0, u32(0)) + record(7, u32(0) + u32(0) + u32(0)) +
                            record(5, u32(1) + u32(0) + f64(3)) + record(0, u32(1)) + record(1, u32(0) + u32(0)) +
                            record(7, u32(1) + u32(0) + u32(1)) + record(3, u32(2) + u32(0) + "\x07") +
                            record(146, "") + record(5, u32(1) + u32(0) + f64(99));
  const std::string rels = "<Relationships>" + rel("rId1", "worksheet", sheet_member.substr(3)) +
                           rel("rId2", "worksheet", "worksheets/sheet2.bin") +
                           rel("rId3", "sharedStrings", "sharedStrings.bin") + rel("rId4", "styles", "styles.bin") +
                           "</Relationships>";
  std::string package_rels = kPackageRels;
  package_rels.replace(package_rels.find("workbook.xml"), 12, "workbook.bin");
  return {{"_rels/.rels", package_rels},
          {"xl/workbook.bin", workbook, true},
          {"xl/_rels/workbook.bin.rels", rels},
          {"xl/sharedStrings.bin", shared},
          {"xl/styles.bin", styles},
          {sheet_member, sheet, true},
          {"xl/worksheets/sheet2.bin", ""},
          {"xl/comments1.bin", record(637, std::string(1, '\0') + wide("binary note"))}};
}

TEST_F(OoxmlWorkbookTest, ReadsBinaryWorkbooksLikeXmlOnes) {
  EXPECT_EQ(text_of(xlsb_members("xl/worksheets/sheet1.bin")), "Data\nx\t3\ny\nEmpty\nbinary note\n");
  // The workbook's form decides, not a sheet's member name.
  EXPECT_EQ(text_of(xlsb_members("xl/worksheets/sheet1.xml")), "Data\nx\t3\ny\nEmpty\nbinary note\n");
}

// The part rule: a member larger than its cap is read up to the cap and
// charged what it yielded; relationships parts are read whole through at
// most 16 MiB however large the budget.
TEST_F(OoxmlWorkbookTest, ReadsPartsWithinTheirLimits) {
  // Both members exceed the limit they meet: 100 MiB against a part cap of 64, and 20 MiB against
  // 16 for relationships.
  const std::string big(100u << 20, ' ');
  const std::string rels_part(20u << 20, ' ');
  const std::string path = write("big.xlsx", zip_bytes({{"big.xml", big, true}, {"_rels/.rels", rels_part, true}}));
  std::unique_ptr<ZipPackage> zip = open_zip_capped(path, UINT64_MAX);
  ASSERT_NE(zip, nullptr);
  WorkbookPackage package{*zip, WORKBOOK_PREVIEW_BUDGET, WORKBOOK_PREVIEW_PART_CAP};
  std::uint64_t seen = 0;
  read_workbook_part_with(package, "BIG.XML", [&](ByteReader& part) {
    char buffer[65536];
    for (;;) {
      Result<std::size_t> got = part.read(buffer, sizeof buffer);
      if (!got || *got == 0) break;
      seen += *got;
    }
  });
  EXPECT_EQ(seen, 64u << 20);
  // The charge is the 64 MiB handed out, not the 100 MiB the member holds, which leaves 192 of
  // 256.
  EXPECT_EQ(package.budget_left, (256u << 20) - (64u << 20));

  WorkbookPackage indexer{*zip, WORKBOOK_INDEX_BUDGET, WORKBOOK_INDEX_BUDGET};
  const std::optional<std::string> rels = read_workbook_part(indexer, "_rels/.rels");
  ASSERT_TRUE(rels);
  EXPECT_EQ(rels->size(), 16u << 20);
  EXPECT_EQ(indexer.budget_left, WORKBOOK_INDEX_BUDGET - (16u << 20));
  // A part that is not there is none, and an absent name reads as empty.
  EXPECT_FALSE(read_workbook_part(indexer, "missing.xml"));
  // The expectation sits inside the callback, so without this flag a callback that never ran would
  // pass.
  bool called = false;
  read_workbook_part_with(indexer, std::nullopt, [&](ByteReader& part) {
    char c;
    called = true;
    // A failed read counts as 1 here, so only a proper end of data passes.
    EXPECT_EQ(part.read(&c, 1).value_or(1), 0u);
  });
  EXPECT_TRUE(called);
}

TEST(DecodeXmlEscapesTest, ReplacesOnlyEscapesOfCharacters) {
  // Decoding gives the carriage return itself; the space seen in extracted cells is not made here.
  EXPECT_EQ(decode_xml_escapes("a_x000D_b"), "a\rb");
  EXPECT_EQ(decode_xml_escapes("_x00G1_ _x0041"), "_x00G1_ _x0041");
  // Each escape needs both of its own underscores: the first character here stands alone and
  // stays, and the two escapes follow without sharing one. Hex digits may be lowercase.
  EXPECT_EQ(decode_xml_escapes("__x0041__x00e9_"), "_A\u00e9");
  EXPECT_EQ(decode_xml_escapes("_xD800_"), "_xD800_");  // a surrogate is no character
  EXPECT_EQ(decode_xml_escapes("plain"), "plain");
}

}  // namespace
}  // namespace quendral

/*
 * Builds tiny OpenDocument spreadsheets as XML strings, zips each into a scratch folder and
 * compares the text extract_xls gives with the lines expected. The free helpers nest from
 * paragraph to cell to row to table, and text_of wraps their result in a document body and runs
 * the extraction. They paste their arguments in unescaped, so a test must write entities itself.
 * In the expected texts a table's name stands on its own line, with tabs between cells and line
 * breaks between rows.
 */
#include "core/extract/ods_workbook.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/extract/extract_xls.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/extract/scratch_dir.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

class OdsWorkbookTest : public testing::ScratchDirTest {
 protected:
  // The text of a spreadsheet whose body holds `tables`.
  std::optional<std::string> text_of(const std::string& tables, const std::string& member = "content.xml") {
    const std::string content =
        "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\">"
        "<office:body><office:spreadsheet>" + tables + "</office:spreadsheet></office:body></office:document-content>";
    const std::string p = write("book.ods", testing::zip_bytes({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                                                {member, content, true}}));
    TextSink sink;
    // A refused file becomes nullopt, which keeps it apart from a spreadsheet whose text is empty.
    if (!extract_xls(p, UINT64_MAX, sink)) return std::nullopt;
    return sink.text;
  }
};

std::string cell(const std::string& attributes, const std::string& inside) {
  return "<table:table-cell " + attributes + ">" + inside + "</table:table-cell>";
}
std::string p(const std::string& text) { return "<text:p>" + text + "</text:p>"; }
std::string row(const std::string& cells, const std::string& attributes = "") {
  return "<table:table-row " + attributes + ">" + cells + "</table:table-row>";
}
std::string table(const std::string& name, const std::string& rows) {
  return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}

TEST_F(OdsWorkbookTest, WritesTablesRowsAndCells) {
  EXPECT_EQ(text_of(table("Q1", row(cell("", p("a")) + cell("office:value-type=\"float\" office:value=\"1\"", p("1"))) +
                                    row(cell("", p("b")) + cell("office:value-type=\"float\" office:value=\"2\"", p("2"))))),
            "Q1\na\t1\nb\t2");
  // Any case of the member's name; one in a subfolder is no spreadsheet.
  EXPECT_EQ(text_of(table("T", row(cell("", p("x")))), "Content.XML"), "T\nx");
  EXPECT_EQ(text_of(table("T", row(cell("", p("x")))), "sub/content.xml"), std::nullopt);
}

TEST_F(OdsWorkbookTest, WritesCellsFromTheirValues) {
  struct Case {
    const char* what;
    std::string cells;
    std::string text;
  };
  // Stored value and displayed paragraph differ in the first three cases, so the result tells
  // which was used: 0.125 gives 12.5% although the cell shows 13%. The cells with errors leave
  // neither text nor a tab before "after". Inside a cell a paragraph break, a run of three spaces
  // and a tab each come out as one space, which keeps tabs for separating cells.
  const std::vector<Case> cases = {
      {"float", cell("office:value-type=\"float\" office:value=\"1234.5\"", p("1,234.50")), "1234.5"},
      {"percentage", cell("office:value-type=\"percentage\" office:value=\"0.125\"", p("13%")), "12.5%"},
      {"date", cell("office:value-type=\"date\" office:date-value=\"2024-03-01T10:00:00\"", p("01/03/24")),
       "2024-03-01 10:00:00"},
      {"time shows its text", cell("office:value-type=\"time\" office:time-value=\"PT10H\"", p("10:00")), "10:00"},
      {"boolean", cell("office:value-type=\"boolean\" office:boolean-value=\"true\"", p("TRUE")), "true"},
      {"error texts and error cells", cell("", p("#DIV/0!")) + cell("office:value-type=\"error\"", p("shown")) +
                                          cell("", p("after")), "after"},
      {"paragraphs and spaces", cell("", p("x") + p("y<text:s text:c=\"3\"/>z<text:tab/>w")), "x y z w"},
      {"annotation", cell("", "<office:annotation><dc:creator>Someone</dc:creator><dc:date>2024</dc:date>" + p("check") +
                                  "</office:annotation>" + p("own")),
       "own\tcheck"},
      {"references", cell("", p("a&amp;b&#x41;&nbsp;")), "a&bA"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(table("S", row(c.cells))), "S\n" + c.text) << c.what;
}

TEST_F(OdsWorkbookTest, LeavesOutExternalLinkCachesAndRepeats) {
  // A table's name can mark it as a cached copy of another file's sheet; its name line is dropped
  // along with its cells.
  EXPECT_EQ(text_of(table("'file:///other.ods'#Sheet1", row(cell("", p("cached")))) + table("Own", row(cell("", p("mine"))))),
            "Own\nmine");
  // Repeat counts are not expanded: five columns by 1000 rows would be 5000 copies, yet the text
  // holds one.
  EXPECT_EQ(text_of(table("R", row(cell("table:number-columns-repeated=\"5\"", p("same")),
                                   "table:number-rows-repeated=\"1000\""))),
            "R\nsame");
  // A text document's tables are read too; its other paragraphs are not.
  EXPECT_EQ(text_of("<text:p>prose</text:p>" + table("T", row(cell("", p("cell"))))), "T\ncell");
}

}  // namespace
}  // namespace quendral

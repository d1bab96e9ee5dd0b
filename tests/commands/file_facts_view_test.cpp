// F3 on a file whose facts the program reads, pressed in the panel as a user
// does: the facts are read on a job and the viewer opens their text.

#include "app/commands/file_facts_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/commands/key_entry.h"
#include "app/viewer/viewer_screen.h"
#include "core/config/key_map.h"
#include "core/extract/outlook_message.h"
#include "core/extract/text_sink.h"
#include "core/i18n/size_text.h"
#include "tests/commands/commands_fixture.h"
#include "tests/extract/compound_file_fixture.h"
#include "tests/extract/zlib_fixture.h"
#include "tests/support/dbf_bytes.h"
#include "tests/models/gguf_bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

class FileFactsViewTest : public testing_commands::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    env.set("XDG_CACHE_HOME", (root / "cache").string());  // where the facts are written
    app.looks().key_map = build_key_map(default_key_table()).value();  // F3 views, as the program binds it
    run_jobs_inline();
  }

  // F3 on `name` in the left panel: the text of the facts the viewer opens,
  // or what stood on the status line when it opened none.
  std::string f3(const std::string& name) {
    press_on_file(name, KeyChord{ChordKey::f(3)});
    if (!app.screens().modal || !app.screens().modal->is<modal::ViewerScreen>())
      return "status: " + app.input().status_line.value_or("");
    return testing::read_file(app.screens().modal->as<modal::ViewerScreen>()->viewer.path);
  }

  // The viewer F3 opened; null when it opened none.
  const Viewer* viewer() const {
    if (!app.screens().modal || !app.screens().modal->is<modal::ViewerScreen>()) return nullptr;
    return &app.screens().modal->as<modal::ViewerScreen>()->viewer;
  }

  // The value of the facts line `label`, its padding taken off.
  static std::string line_value(const std::string& text, const std::string& label) {
    const std::size_t at = text.find("\n" + label + " ");
    if (at == std::string::npos) return "no line " + label + " in:\n" + text;
    const std::size_t value = text.find_first_not_of(' ', at + 1 + label.size());
    return text.substr(value, text.find('\n', value) - value);
  }

  testing::ScopedEnv env;
};

// A PCX header of 8 bits in 3 planes with these corners.
std::string pcx_of_corners(unsigned x_min, unsigned x_max, unsigned y_max) {
  std::string b(128, '\0');
  b[0] = 0x0a;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  auto put16 = [&b](std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  put16(4, x_min);
  put16(8, x_max);
  put16(10, y_max);
  b[65] = 3;
  return b;
}

// A side's size counts from its minimum to its maximum, both included,
// however large the header says it is.
TEST_F(FileFactsViewTest, APcxPictureShowsTheSizeItsHeaderGives) {
  const struct {
    unsigned x_min, x_max, y_max;
    const char* size;
  } cases[] = {
      {0, 319, 199, "320 × 200"},
      {0, 65535, 9, "65536 × 10"},
      {1, 65535, 9, "65535 × 10"},
      {0, 65535, 65535, "65536 × 65536"},
  };
  for (const auto& c : cases) {
    touch(root / "left" / "p.pcx", pcx_of_corners(c.x_min, c.x_max, c.y_max));
    const std::string text = f3("p.pcx");
    SCOPED_TRACE(text);
    EXPECT_EQ(line_value(text, "Size in pixels"), c.size);
    EXPECT_EQ(line_value(text, "Colours"), "RGB, 8 bits per channel");
  }
}

// A value is one line of the facts, whatever line breaks the file puts in
// it: a model's name that holds them stays on its own line, the next line
// the next fact.
TEST_F(FileFactsViewTest, ALineBreakInAValueStaysOnItsLine) {
  testing::write_file(root / "left" / "broken.gguf", testing::GgufBytes()
                                                         .text("general.architecture", "qwen3")
                                                         .text("general.name", "Tiny\nModel\r\nFormat: forged")
                                                         .bytes());
  const std::string text = f3("broken.gguf");
  EXPECT_EQ(line_value(text, "Name"), "Tiny\u00b7Model\u00b7Format: forged") << text;
  EXPECT_EQ(text.find("\nModel"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nFormat: forged"), std::string::npos) << text;
}

// An xlsx package of one sheet "Data"; each row a list of cells, a cell
// that is a number written as one, the others as inline strings.
std::string xlsx_of(const std::vector<std::vector<std::string>>& rows) {
  std::string data;
  for (const auto& row : rows) {
    data += "<row>";
    for (const std::string& cell : row) {
      if (!cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos)
        data += "<c><v>" + cell + "</v></c>";
      else
        data += "<c t=\"inlineStr\"><is><t>" + cell + "</t></is></c>";
    }
    data += "</row>";
  }
  const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  return testing::zip_bytes({
      {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + ns +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook xmlns:r=\"" + ns +
                              "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + ns +
                                         "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + data + "</sheetData></worksheet>", true},
  });
}

// A workbook's text is shown whole, well past the few MiB a document keeps
// in the search index: the last row is there, whole, with no note.
TEST_F(FileFactsViewTest, AWorkbookIsShownToItsLastRow) {
  std::vector<std::vector<std::string>> rows;
  std::string expected = "Data";
  for (int r = 1; r <= 110'000; ++r) {
    const std::string n = std::to_string(r);
    rows.push_back({"name" + n, n, std::to_string(r * 3), "some text here " + n});
    expected += "\nname" + n + "\t" + n + "\t" + std::to_string(r * 3) + "\tsome text here " + n;
  }
  ASSERT_GT(expected.size(), std::size_t{4} << 20);  // more than the index keeps of it
  testing::write_file(root / "left" / "huge.xlsx", xlsx_of(rows));
  const std::string text = f3("huge.xlsx");
  ASSERT_EQ(text.size(), expected.size()) << text.substr(text.size() - std::min<std::size_t>(text.size(), 200));
  EXPECT_TRUE(text == expected);
  EXPECT_EQ(viewer()->label.value_or(""), "Excel");
}

// A book keeps what every reading of it keeps: F3 stops in a chapter
// longer than the cap, reads no chapter after it, and says that the view
// shows only the first part, cut at its last whole line.
TEST_F(FileFactsViewTest, ABookStopsAtTheDocumentCapAndSaysSo) {
  std::string body;
  for (int p = 1; p <= 250'000; ++p) body += "<p>chapter 1 paragraph " + std::to_string(p) + "</p>";
  const std::vector<testing::ZipMember> members{
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<container><rootfiles><rootfile full-path=\"book.opf\"/></rootfiles></container>", true},
      {"book.opf",
       "<package><metadata/><manifest><item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/>"
       "<item id=\"c2\" href=\"c2.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
       "<spine><itemref idref=\"c1\"/><itemref idref=\"c2\"/></spine></package>",
       true},
      {"c1.xhtml", "<html><body>" + body + "</body></html>", true},
      {"c2.xhtml", "<html><body><p>after the long chapter</p></body></html>", true}};
  testing::write_file(root / "left" / "long.epub", testing::zip_bytes(members));
  const std::string text = f3("long.epub");
  ASSERT_NE(viewer(), nullptr) << text.substr(0, 300);
  EXPECT_EQ(viewer()->label.value_or(""), "EPUB");
  const std::string note = "\n\nThis view shows only the first ";
  const std::size_t at = text.rfind(note);
  ASSERT_NE(at, std::string::npos) << text.substr(text.size() - std::min<std::size_t>(text.size(), 300));
  const std::string shown = text.substr(0, at + 1);
  EXPECT_EQ(text.substr(at + note.size()), format_size_with_units(shown.size()) + " of the text: the rest is left out.\n");
  EXPECT_LE(shown.size(), DOCUMENT_TEXT_CAP);
  EXPECT_GT(shown.size(), DOCUMENT_TEXT_CAP - 64);
  const std::size_t last_line = shown.rfind('\n', shown.size() - 2) + 1;
  EXPECT_TRUE(shown.substr(last_line).starts_with("chapter 1 paragraph ")) << shown.substr(last_line);
  EXPECT_EQ(text.find("after the long chapter"), std::string::npos);
}

// What a reader leaves out past its own limit is said: the text ends at
// its last whole line, and a closing line says only the first part is
// shown. A table saved as text with an .xls name is read up to 64 MiB.
TEST_F(FileFactsViewTest, AWorkbookPastTheReadersLimitSaysItShowsTheFirstPart) {
  const std::string line = "row\tsome cell text that fills the table up\n";
  std::string table;
  table.reserve((std::size_t{64} << 20) + 2 * line.size());
  while (table.size() <= (std::size_t{64} << 20)) table += line;
  testing::write_file(root / "left" / "table.xls", table + "the last row\tnever shown\n");
  table.clear();
  table.shrink_to_fit();
  const std::string text = f3("table.xls");
  const std::string note = "\n\nThis view shows only the first ";
  const std::size_t at = text.rfind(note);
  ASSERT_NE(at, std::string::npos) << text.substr(text.size() - std::min<std::size_t>(text.size(), 300));
  const std::string shown = text.substr(0, at + 1);
  EXPECT_EQ(text.substr(at + note.size()), format_size_with_units(shown.size()) + " of the text: the rest is left out.\n");
  EXPECT_GT(shown.size(), (std::size_t{64} << 20) - line.size());
  EXPECT_EQ(shown.size() % line.size(), 0u) << "the last row is cut";
  EXPECT_EQ(shown.substr(shown.size() - line.size()), line);
  EXPECT_EQ(text.find("the last row"), std::string::npos);
}

// An Outlook message whose body is longer than the reader keeps shows the
// body's first part and then says that the rest is left out.
TEST_F(FileFactsViewTest, AMessageBodyPastTheReadersLimitSaysItShowsTheFirstPart) {
  const std::string line = "a line of the long body\r\n";  // 25 characters
  std::string body;
  while (body.size() < MSG_BODY_CHARACTERS) body += line;
  const std::string kept = body.substr(0, MSG_BODY_CHARACTERS);
  body += "the last line, never shown\r\n";
  std::string utf16;
  utf16.reserve(2 * body.size());
  for (const char c : body) utf16 += {c, '\0'};
  const std::vector<testing::CfbNode> nodes{{"__substg1.0_0037001F", std::string("H\0i\0", 4), -1, false},
                                             {"__substg1.0_1000001F", utf16, -1, false}};
  testing::write_file(root / "left" / "long.msg", testing::cfb_bytes(nodes));
  const std::string text = f3("long.msg");
  ASSERT_EQ(viewer()->label.value_or(""), "Outlook MSG") << text.substr(0, 300);
  const std::string note = "\n\nThis view shows only the first " + format_size_with_units(kept.size()) +
                           " of the text: the rest is left out.\n";
  ASSERT_TRUE(text.ends_with(note)) << text.substr(text.size() - std::min<std::size_t>(text.size(), 300));
  const std::string shown = text.substr(0, text.size() - note.size() + 1);
  EXPECT_TRUE(shown.ends_with("\n\n" + kept + "\n")) << shown.substr(0, 200);
  EXPECT_EQ(text.find("the last line"), std::string::npos);
}

// A name may take the 255 bytes a folder allows: the facts are still
// written (under a shorter name that keeps the kind's extension) and shown
// under the file's own name, not as the file's bytes.
TEST_F(FileFactsViewTest, AFileWithALongNameShowsItsFacts) {
  const struct {
    std::string name;
    std::string bytes;
    std::string shown;  // a piece of the facts' text
  } cases[] = {
      {std::string(246, 'p') + ".pcx", pcx_of_corners(0, 319, 199), "320 × 200"},
      {std::string(250, 'x') + ".xlsx", xlsx_of({{"cell", "42"}}), "Data\ncell\t42"},
      // A table's excerpt is written the same way.
      {std::string(251, 't') + ".dbf",
       testing_dbf::dbf_bytes(0x03, {{"NAME", 'C', 4}, {"QTY", 'N', 5}}, {" bolt   12"}, 0x03), "bolt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    testing::write_file(root / "left" / c.name, c.bytes);
    const std::string text = f3(c.name);
    EXPECT_NE(text.find(c.shown), std::string::npos) << text.substr(0, 300);
    ASSERT_NE(viewer(), nullptr);
    EXPECT_EQ(viewer()->title, c.name);
    const std::string written = viewer()->path.filename().string();
    EXPECT_LE(written.size(), 255u - 36u);
    EXPECT_TRUE(written.ends_with(c.name.substr(c.name.rfind('.')) + ".txt")) << written;
    app.screens().modal.reset();
    fs::remove(root / "left" / c.name);
  }
}

}  // namespace
}  // namespace quendral

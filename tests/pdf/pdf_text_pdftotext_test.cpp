// Our words against those of pdftotext -raw (poppler-utils) on the same
// files, once pdftotext's hyphenated line ends are joined and its
// ligatures expanded. The files are written here, or made at test time by
// ps2pdf (ghostscript) from PostScript written here.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/pdf/extract_pdf_text.h"
#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "tests/pdf/text_fixture.h"
#include "tests/support/file_io.h"

namespace quendral::pdf {
namespace {

namespace fs = std::filesystem;
using testing::PdfWriter;
using testing::stream_object;

// Splitting at white space leaves line breaks and the width of gaps out of the comparison, so only
// the words and their order count.
std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// pdftotext's text with ligatures expanded and a hyphen at a line end
// joined to a lowercase word on the next line.
std::string as_we_write_it(std::string text) {
  const std::pair<const char*, const char*> ligatures[] = {
      {"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"}, {"\xEF\xAC\x83", "ffi"}, {"\xEF\xAC\x84", "ffl"}};
  // Each of these ligatures is three bytes long in UTF-8, hence the fixed length of the
  // replacement. The search can go on from the same place because the letters put in contain no
  // ligature.
  for (const auto& [from, to] : ligatures)
    for (std::size_t p = text.find(from); p != std::string::npos; p = text.find(from, p)) text.replace(p, 3, to);
  // "exam-\nple" becomes "example", while "Exam-\n2024" and a hyphen without a letter before it
  // stay as they are. The casts matter because the character functions are undefined for negative
  // values, which bytes above 127 can be.
  for (std::size_t p = text.find("-\n"); p != std::string::npos; p = text.find("-\n", p + 1))
    if (p > 0 && std::isalpha(static_cast<unsigned char>(text[p - 1])) && p + 2 < text.size() &&
        std::islower(static_cast<unsigned char>(text[p + 2])))
      text.erase(p, 2);
  // Form feeds mark the ends of pages. They go only after the joining, so a hyphen at the end of
  // one page is not joined to a word on the next.
  text.erase(std::remove(text.begin(), text.end(), '\f'), text.end());
  return text;
}

class PdftotextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running, but TearDown still runs, with `dir_` empty.
    if (!find_program("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    dir_ = fs::temp_directory_path() / ("quendral-pdftotext-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The empty path is left alone, and errors go into `ec`, so a failed clean-up does not throw.
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  void expect_same_words(const fs::path& file) {
    std::string ours;
    // The text arrives in pieces, and returning true asks for the next one. A failed ASSERT leaves
    // only this helper, not the test that called it.
    ASSERT_TRUE(extract_pdf_text(file, UINT64_MAX, [&](std::string_view piece) {
      ours += piece;
      return true;
    }));
    // "-raw" keeps the order of the content stream, and "-" sends the text to standard output.
    const std::optional<std::string> theirs = run_capture("pdftotext", {"-raw", file.string(), "-"}, 60, 1 << 22);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(words_of(ours), words_of(as_we_write_it(*theirs))) << "ours:\n" << ours << "\npdftotext:\n" << *theirs;
    // Two empty lists would be equal, so a file from which neither side reads anything must fail
    // here.
    EXPECT_FALSE(words_of(ours).empty());
  }

  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    testing::write_file(p, bytes);
    return p;
  }

  fs::path dir_;
};

TEST_F(PdftotextTest, WinAnsiHelveticaWithKerning) {
  // Numbers in a TJ array are thousandths of the font size and move backwards when positive: 80 at
  // 12 points pulls the next letters in by 0.96, and -600 opens a gap of 7.2. The strings in the
  // arrays contain no spaces, so the words are parted by these gaps alone. \351, \357 and \200 are
  // the WinAnsi bytes for é, ï and the euro sign.
  PdfWriter w = testing::text_document(
      "BT /F1 12 Tf 72 700 Td 14 TL [(W) 80 (ave) -600 (kerned) -600 (words) -600 (in) -600 (one) -600 (line)] TJ T* "
      "[(A) 120 (V) -700 (Taste) -700 (of) -700 (caf\351) -700 (na\357ve) -700 (\200) -700 (100)] TJ T* "
      "(Plain strings move on) Tj ET");
  expect_same_words(write("kerning.pdf", w.bytes()));
}

TEST_F(PdftotextTest, CompositeFontThroughToUnicode) {
  // The codes are two bytes each and mean nothing as text until the ToUnicode map is applied: 0001
  // becomes "H", 0005 a space, and the whole string "Hello world!o".
  PdfWriter w = testing::text_document("BT /F2 14 Tf 72 700 Td <0001000200030003000400050006000400070003000800090004> Tj ET",
                                       "/Font << /F2 10 0 R >>");
  w.objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F2 10 0 R >> >> >>";
  w.objects[10] = "<< /Type /Font /Subtype /Type0 /BaseFont /Sample /Encoding /Identity-H /DescendantFonts [11 0 R] "
                  "/ToUnicode 12 0 R >>";
  // The widths in W begin at glyph 1, so the space, glyph 5, is 600 wide, or 8.4 points at size
  // 14. DW covers glyphs that are not listed.
  w.objects[11] = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sample /CIDSystemInfo << /Registry (Adobe) /Ordering "
                  "(Identity) /Supplement 0 >> /DW 600 /W [1 [600 550 300 300 600 280 750 600 500]] /FontDescriptor 13 0 R >>";
  w.objects[12] = stream_object("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                    "9 beginbfchar <0001> <0048> <0002> <0065> <0003> <006C> <0004> <006F> <0005> <0020>\n"
                                    "<0006> <0077> <0007> <0072> <0008> <0064> <0009> <0021> endbfchar\n"
                                    "endcmap CMapName currentdict /CMap defineresource pop end end");
  w.objects[13] = "<< /Type /FontDescriptor /FontName /Sample /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
                  "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>";
  expect_same_words(write("type0.pdf", w.bytes()));
}

TEST_F(PdftotextTest, LigatureNamesInDifferences) {
  // Differences names codes 1 to 3, so the words are "find", "flow" and "office"; the underscores
  // in o_f_f_i join the names of its letters. Octal escapes end after three digits, which keeps
  // "\003ce" apart, where a hexadecimal escape would swallow the "ce".
  PdfWriter w = testing::text_document("BT /F3 12 Tf 72 700 Td (\001nd the \002ow of \003ce) Tj ET", "");
  w.objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F3 10 0 R >> >> >>";
  w.objects[10] = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /BaseEncoding /WinAnsiEncoding "
                  "/Differences [1 /fi /fl /o_f_f_i] >> >>";
  expect_same_words(write("ligatures.pdf", w.bytes()));
}

TEST_F(PdftotextTest, AnnotationAppearancesAfterThePage) {
  PdfWriter w = testing::text_document("BT /F1 12 Tf 72 700 Td (The page itself) Tj ET");
  w.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
                 ">> >> /Annots [10 0 R] >>";
  // Contents and the appearance stream hold different words, so the comparison shows which one was
  // read. Rect is 228 by 20 like the form's BBox, so the appearance is placed without scaling, its
  // text starting at 74, 606.
  w.objects[10] = "<< /Type /Annot /Subtype /FreeText /Rect [72 600 300 620] /DA (/F1 10 Tf 0 g) /Contents (A note) "
                  "/AP << /N 11 0 R >> >>";
  w.objects[11] = stream_object("/Type /XObject /Subtype /Form /BBox [0 0 228 20] /Resources << /Font << /F1 5 0 R >> >>",
                                "BT /F1 10 Tf 2 6 Td (A note on the page) Tj ET");
  expect_same_words(write("annotations.pdf", w.bytes()));
}

TEST_F(PdftotextTest, PostScriptThroughPs2pdf) {
  if (!find_program("ps2pdf")) GTEST_SKIP() << "ps2pdf (ghostscript) is not installed";
  std::string ps = "%!PS\n/Times-Roman findfont 12 scalefont setfont\n";
  // The hyphen in "exam-" ends a line and has to go, while the one in "e-Mail" stands within a
  // line and stays. PostScript allows balanced parentheses inside a string, so the last line needs
  // no escapes.
  const char* lines[] = {"Searching inside documents needs the", "words of every page in their reading",
                         "order, with hyphenated words joined: exam-", "ple and e-Mail, numbers like 2024 and",
                         "punctuation (kept as it stands)."};
  int y = 700;
  for (const char* line : lines) {
    ps += "72 " + std::to_string(y) + " moveto (" + line + ") show\n";
    y -= 16;
  }
  ps += "/Helvetica-Bold findfont 18 scalefont setfont 72 500 moveto (A heading in bold) show\nshowpage\n";
  ps += "/Courier findfont 10 scalefont setfont 72 700 moveto (Second page, fixed width) show\nshowpage\n";
  const fs::path source = write("generated.ps", ps);
  const fs::path pdf = dir_ / "generated.pdf";
  // Without this the comparison would go on with a PDF that was never made.
  ASSERT_TRUE(run_capture("ps2pdf", {source.string(), pdf.string()}, 120, 1 << 16));
  expect_same_words(pdf);
}

// Makes a fixture with `program` at the test's own priority: the product's
// runner starts tools at the lowest one, which on a busy machine gets a
// large program such as LibreOffice no time to start within a deadline.
bool made(const std::string& program, const std::vector<std::string>& args) {
  ProcessCommand command;
  command.program = program;
  command.args = args;
  Result<CapturedOutput> run = spawn_with_pipes(std::move(command), 300, 1 << 20);
  // False covers both a program that could not be run and one that ran and reported failure.
  return run && run->success();
}

TEST_F(PdftotextTest, LibreOfficeAndPdflatexWhenInstalled) {
  // Each program is tried on its own, and the test is skipped only when neither is there; a single
  // one still gives a real result.
  bool any = false;
  if (find_program("pdflatex")) {
    any = true;
    const fs::path tex = write("doc.tex",
                               "\\documentclass{article}\\begin{document}\\section{Findings}Text written by \\LaTeX{} "
                               "with an \\emph{emphasis} and a list of words.\\end{document}\n");
    // Batch mode keeps pdflatex from waiting for input after an error. The PDF takes its name from
    // the source, so doc.tex gives doc.pdf.
    ASSERT_TRUE(made("pdflatex", {"-interaction=batchmode", "-output-directory=" + dir_.string(), tex.string()}));
    expect_same_words(dir_ / "doc.pdf");
  }
  if (find_program("soffice")) {
    any = true;
    const fs::path txt = write("note.txt", "A document converted by LibreOffice\nwith two lines of plain words\n");
    // A profile of its own: another LibreOffice on the user's profile would
    // take the request over and end this one without a PDF.
    ASSERT_TRUE(made("soffice", {"-env:UserInstallation=file://" + (dir_ / "office-profile").string(), "--headless",
                                 "--convert-to", "pdf", "--outdir", dir_.string(), txt.string()}));
    expect_same_words(dir_ / "note.pdf");
  }
  if (!any) GTEST_SKIP() << "neither pdflatex nor LibreOffice is installed";
}

}  // namespace
}  // namespace quendral::pdf

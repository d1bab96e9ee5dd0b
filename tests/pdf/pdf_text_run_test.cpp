/*
 * Builds small PDFs in memory, runs the text extraction over them and compares the pieces of text
 * it hands back. A test starts from a one-page or many-page document, replaces numbered objects,
 * turns it into bytes and passes them to run_text, which gathers a string per callback and the
 * final ok. The numbers tie a document together: a replaced object must still fit the references
 * others hold to it, such as 4 for the content and 5 for the font. Reaching a limit on pages,
 * annotations or text still leaves ok true; a refused file gives ok false.
 */
#include "core/pdf/run_pdf_extraction.h"

#include <gtest/gtest.h>

#include "core/base/utf8.h"
#include "tests/pdf/text_fixture.h"

namespace quendral::pdf {
namespace {

using testing::PdfWriter;
using testing::run_text;
using testing::stream_object;
using testing::text_document;

TEST(PdfTextRunTest, ReadsTheWordsOfAPage) {
  const auto result = run_text(text_document("BT /F1 12 Tf 72 700 Td (Hello world) Tj ET").bytes());
  EXPECT_TRUE(result.ok);
  // Stops the test here if nothing came back, since the next line indexes the vector.
  ASSERT_EQ(result.pieces.size(), 1u);
  EXPECT_EQ(result.pieces[0], "Hello world\n");
}

// A font's glyph names read their hexadecimal digits as the glyph list
// writes them, in capitals: "uni00E9" is "é", "uni00e9" no name we know.
TEST(PdfTextRunTest, GlyphNamesTakeCapitalHexadecimalDigits) {
  struct Case {
    const char* name;
    const char* text;
  };
  // "uni" may carry several groups of four digits: 0041 030A is "A" and a combining ring, expected
  // as those two code points and not composed into one letter.
  for (const Case& c : {Case{"uni00E9", "\xC3\xA9"}, Case{"uni00e9", ""}, Case{"u20AC", "\xE2\x82\xAC"},
                        Case{"u20ac", ""}, Case{"uni0041030A", "A\xCC\x8A"}, Case{"uni0041030a", ""}}) {
    PdfWriter w = text_document("BT /F1 12 Tf 72 700 Td (A) Tj ET");
    // Code 65 is the byte "A" that the page shows, so the name under test alone decides its text.
    // An unknown name must give nothing; it does not fall back to the letter "A".
    w.objects[5] = std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 /") +
                   c.name + "] >> >>";
    // A page of no text gives nothing at all.
    EXPECT_EQ(run_text(w.bytes()).text(), *c.text ? std::string(c.text) + "\n" : std::string()) << c.name;
  }
}

TEST(PdfTextRunTest, HiddenTextStaysOut) {
  struct Case {
    const char* name;
    std::string content;
    std::string resources;
    bool shown;
  };
  // The text sets no colour, render mode or graphics state itself, so what each case puts before
  // it stays in force. The leading space keeps BT apart from the operator in front.
  const std::string text = " BT /F1 12 Tf 72 700 Td (Secret) Tj ET";
  const std::string image = "/XObject << /Im1 10 0 R >>";
  // The image covers 0 to 100 in both directions while the text stands at 72, 700, so invisible
  // text counts as shown once an image is drawn, without lying on it. Naming the image in the
  // resources without drawing it is not enough. /ca is the fill opacity and /CA that of strokes;
  // the text is only filled, so /CA 0 leaves it visible.
  const std::vector<Case> cases = {
      {"white on a blank page", "1 g" + text, "", false},
      {"white after a black fill", "0 g 0 0 612 792 re f 1 g" + text, "", true},
      {"white after a white fill", "1 g 0 0 612 792 re f" + text, "", false},
      {"invisible over an image", "q 100 0 0 100 0 0 cm /Im1 Do Q 3 Tr" + text, image, true},
      {"invisible without an image", "3 Tr" + text, image, false},
      {"transparent fill", "/GS1 gs" + text, "/ExtGState << /GS1 << /ca 0 >> >>", false},
      {"transparent stroke only", "/GS1 gs" + text, "/ExtGState << /GS1 << /CA 0 >> >>", true},
      {"white saved and restored", "q 1 g Q" + text, "", true},
      {"white cmyk", "0 0 0 0 k" + text, "", false},
      {"black", "0 g" + text, "", true},
  };
  for (const Case& c : cases) {
    PdfWriter w = text_document(c.content, c.resources);
    w.objects[10] = stream_object("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
    const auto result = run_text(w.bytes());
    EXPECT_TRUE(result.ok) << c.name;
    EXPECT_EQ(result.text().find("Secret") != std::string::npos, c.shown) << c.name << ": " << result.text();
  }
}

TEST(PdfTextRunTest, AFormDrawnTwiceIsHiddenOnlyWhereBothDrawingsHideIt) {
  // The form draws white text: on the blank page it is hidden, after the
  // black fill it is not; the form's one mask is the AND of both.
  PdfWriter w = text_document("1 g /Fm1 Do 0 g 0 0 612 792 re f 1 g /Fm1 Do", "/XObject << /Fm1 10 0 R >>");
  // The form sets no colour and so takes the fill in force at each Do, which is how one stream can
  // be hidden in one place and visible in another.
  w.objects[10] = stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >>",
                                "BT /F1 12 Tf 72 700 Td (Twice) Tj ET");
  // (Drawn twice at one place, the words come once, as for bold print.)
  const auto result = run_text(w.bytes());
  EXPECT_NE(result.text().find("Twice"), std::string::npos);
  // Drawn once on the blank page only, it is hidden.
  PdfWriter once = text_document("1 g /Fm1 Do", "/XObject << /Fm1 10 0 R >>");
  // The same form object again, so that only the page's drawing differs.
  once.objects[10] = w.objects[10];
  EXPECT_EQ(run_text(once.bytes()).text(), "");
}

TEST(PdfTextRunTest, QuoteOperatorsAndActualTextAreRewritten) {
  // The quote operators go to the next line by the leading, which 14 TL sets. The double quote
  // also takes word and character spacing first, here 1 and 2, and these numbers must not turn up
  // in the text.
  const auto quotes = run_text(text_document("BT /F1 12 Tf 14 TL 72 700 Td (one) Tj (two) ' 1 2 (three) \" ET").bytes());
  EXPECT_EQ(quotes.text(), "one\ntwo\nthree\n");
  // "fi" replaces the marked "XY", and "ne" after EMC joins it on the same line.
  const auto actual = run_text(
      text_document("BT /F1 12 Tf 72 700 Td /Span << /ActualText (fi) >> BDC (XY) Tj EMC (ne) Tj ET").bytes());
  EXPECT_EQ(actual.text(), "fine\n");
}

// A document of `pages` pages that share one content stream.
PdfWriter many_pages(std::size_t pages, const std::string& page_extra = "") {
  PdfWriter w;
  w.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  std::string kids;
  for (std::size_t i = 0; i < pages; ++i) {
    // Page i is object 10 + i, so many_pages(3) has pages 10, 11 and 12; tests that swap a page
    // rely on these numbers.
    const int number = 10 + static_cast<int>(i);
    kids += std::to_string(number) + " 0 R ";
    w.objects[number] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + page_extra + " >>";
  }
  // The pages inherit size and fonts from this node. A test that replaces object 2 has to supply
  // both again, or leave one out on purpose.
  w.objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                 " /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> >>";
  w.objects[4] = stream_object("", "BT /F1 12 Tf 72 700 Td (Page) Tj ET");
  w.objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  return w;
}

TEST(PdfTextRunTest, PagesComeOneByOneUntilTheCallerStops) {
  const std::string bytes = many_pages(100).bytes();
  // The callback answers false on its third piece, as 3 < 3 fails. A stop asked for by the caller
  // still counts as ok.
  const auto stopped = run_text(bytes, 3);
  EXPECT_TRUE(stopped.ok);
  EXPECT_EQ(stopped.pieces.size(), 3u);
  const auto all = run_text(bytes);
  EXPECT_EQ(all.pieces.size(), 100u);
}

TEST(PdfTextRunTest, ReadsTheFirstTenThousandPages) {
  const auto result = run_text(many_pages(12000).bytes());
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.pieces.size(), 10000u);
}

TEST(PdfTextRunTest, ReadsTheFirstThousandAnnotationsAfterThePage) {
  PdfWriter w = text_document("BT /F1 12 Tf 72 700 Td (Body) Tj ET");
  std::string annots;
  for (int i = 0; i < 1500; ++i) {
    // Each annotation takes two numbers, itself and its appearance stream: the first has 100 and
    // 101, the last 3098 and 3099.
    const int annot = 100 + 2 * i;
    annots += std::to_string(annot) + " 0 R ";
    w.objects[annot] = "<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 20] /AP << /N " + std::to_string(annot + 1) + " 0 R >> >>";
    w.objects[annot + 1] = stream_object("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F1 5 0 R >> >>",
                                         "BT /F1 10 Tf 2 5 Td (Note" + std::to_string(i) + ") Tj ET");
  }
  w.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> /Annots [" + annots + "] >>";
  const auto result = run_text(w.bytes());
  // One piece for the page and one for each of the first 1000 annotations, so index 1000 holds
  // Note999.
  ASSERT_EQ(result.pieces.size(), 1001u);
  EXPECT_EQ(result.pieces[0], "Body\n");
  EXPECT_EQ(result.pieces[1], "Note0\n");
  EXPECT_EQ(result.pieces[1000], "Note999\n");
}

TEST(PdfTextRunTest, SkipsAPageThatIsItsOwnParent) {
  PdfWriter w = many_pages(3);
  // The page has its own size and fonts, so only the loop in its parents can be the reason it is
  // skipped. Pages 10 and 12 remain.
  w.objects[11] = "<< /Type /Page /Parent 11 0 R /Contents 4 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> >>";
  const auto result = run_text(w.bytes());
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.pieces.size(), 2u);
}

TEST(PdfTextRunTest, APageWithoutAMediaBoxGivesNothingAndTheNextIsRead) {
  PdfWriter w = many_pages(2);
  // Page 10 has no size of its own and now none to inherit; page 11 brings one.
  w.objects[2] = "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 /Resources << /Font << /F1 5 0 R >> >> >>";
  w.objects[11] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /MediaBox [0 0 612 792] >>";
  const auto result = run_text(w.bytes());
  EXPECT_TRUE(result.ok);
  // The page without a size adds no piece at all, not even an empty one.
  EXPECT_EQ(result.pieces, std::vector<std::string>{"Page\n"});
}

TEST(PdfTextRunTest, AFormDrawnTooOftenIsEmptiedAndThePageStillRead) {
  std::string content = "BT /F1 12 Tf 72 700 Td (Own) Tj ET\n";
  // A short form drawn 100,000 times costs far more work than the file's size suggests. All of its
  // words go, not just those past some count, while the page's own stay.
  for (int i = 0; i < 100000; ++i) content += "/Fm1 Do\n";
  PdfWriter w = text_document(content, "/XObject << /Fm1 10 0 R >>");
  w.objects[10] = stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >>",
                                "BT /F1 12 Tf 72 600 Td (Form words here) Tj (and more) Tj ET");
  const auto result = run_text(w.bytes());
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.text(), "Own\n");
}

TEST(PdfTextRunTest, RefusesAFileOfBracketsBeforeParsing) {
  std::string bytes = "%PDF-1.7\n1 0 obj\n";
  // That is 1,048,576 arrays, each opened inside the last and none closed.
  bytes.append(1 << 20, '[');
  EXPECT_FALSE(run_text(bytes).ok);
}

TEST(PdfTextRunTest, NeverHandsOverMoreThanTheCap) {
  // Every glyph stands for 16 emoji of four bytes each: a page of 131,072
  // glyphs passes 4 MiB of text, and the last line the device holds when
  // it stops must be cut to fit.
  std::string line = "<";
  for (int i = 0; i < 2048; ++i) line += "0001";
  line += "> Tj 0 -2 Td\n";
  // Font size 1 under a scale of 3 makes each "0 -2 Td" a step of 6 units, so the 64 lines run
  // from 700 down to 322 and stay on the page.
  std::string content = "BT /F2 1 Tf 3 0 0 3 0 700 Tm ";
  for (int i = 0; i < 64; ++i) content += line;
  PdfWriter w = many_pages(3);
  w.objects[2] = "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 /MediaBox [0 0 612 792] /Resources << /Font << /F2 6 0 R >> >> >>";
  w.objects[4] = stream_object("", content + "ET");
  // Identity-H reads two bytes per glyph, so each "0001" is one glyph, and ToUnicode gives its
  // text.
  w.objects[6] = "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [7 0 R] /ToUnicode 8 0 R >>";
  w.objects[7] = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>";
  std::string units;
  // The UTF-16 surrogate pair of U+1F600, which takes four bytes in UTF-8.
  for (int i = 0; i < 16; ++i) units += "D83DDE00";
  w.objects[8] = stream_object("", "1 beginbfchar <0001> <" + units + "> endbfchar");
  const auto result = run_text(w.bytes());
  EXPECT_TRUE(result.ok);
  EXPECT_LE(result.text().size(), 4194304u);
  // The lower bound shows that the text was cut near the cap and not dropped. One page alone would
  // give 131,072 x 64 bytes, or 8 MiB, so the other two never add a piece.
  EXPECT_GT(result.text().size(), 4000000u);
  EXPECT_EQ(result.pieces.size(), 1u);
  // A cut inside one of the four-byte emoji would fail here.
  EXPECT_TRUE(is_valid_utf8(result.text()));
}

}  // namespace
}  // namespace quendral::pdf

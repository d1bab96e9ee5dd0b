/*
 * Checks the text taken from presentation packages, both Office slides and OpenDocument content.
 * The cases describe a deck as a list of zip members; text_of() writes it to disk, runs the
 * extraction and returns the finished text, or no value if the deck is refused. Two limits are in
 * play: one on the size of the file and a budget for the parts read from it. The same deck can be
 * read into the sink's own text or through a consumer that receives pieces.
 */
#include "core/extract/extract_slides.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/extract/zlib_fixture.h"
#include "tests/extract/scratch_dir.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ZipMember;

class ExtractSlidesTest : public testing::ScratchDirTest {
 protected:
  std::string write_deck(const std::vector<ZipMember>& members) { return write("deck.pptx", testing::zip_bytes(members)); }
  // Each call overwrites the same deck.pptx, so a case can read several decks one after another.
  // An empty optional means that extract_slides refused the file, which differs from an accepted
  // deck without text.
  std::optional<std::string> text_of(const std::vector<ZipMember>& members,
                                     std::uint64_t budget = PRESENTATION_PREVIEW_BUDGET, bool consumer = false) {
    TextSink sink;
    std::string consumed;
    // The lambda holds `consumed` by reference; both live until the function returns, after
    // text_sink_finish has run.
    if (consumer) sink.consumer = [&](std::string_view piece) { consumed += piece; };
    if (!extract_slides(write_deck(members), UINT64_MAX, budget, sink)) return std::nullopt;
    text_sink_finish(sink);
    return consumer ? consumed : sink.text;
  }
};

// The text goes into the markup unescaped. The markup alone is 144 bytes, 80 of them before the
// text, which matters for the small budgets below.
std::string slide(const std::string& text) {
  return "<p:sld xmlns:p=\"p\" xmlns:a=\"a\"><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + text +
         "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

TEST_F(ExtractSlidesTest, ReadsSlidesInSlideNumberOrder) {
  // The numbers are compared as numbers, so 10 comes after 2, and the order in the archive does
  // not count. A name without a number comes first. The relationships part is not taken for a
  // slide.
  EXPECT_EQ(text_of({{"ppt/slides/slide10.xml", slide("ten"), true},
                     {"ppt/slides/slide2.xml", slide("two")},
                     {"ppt/slides/_rels/slide2.xml.rels", "<Relationships/>"},
                     {"ppt/slides/slide1.xml", slide("one")},
                     {"ppt/slides/title.xml", slide("no number")}}),
            "no number\n\none\n\ntwo\n\nten\n\n");
}

// A slide brings the parts its relationships name, in the order of the
// kinds; a chart gives its titles and string caches, not its formulas or
// number caches; the fallback of alternate content is left out.
TEST_F(ExtractSlidesTest, FollowsChartsNotesAndDiagramsOfASlide) {
  // The targets cover a relative path, one from the package root and one in single quotes. The
  // image gives no text. Notes are listed first here but come last in the result, after diagram
  // and charts.
  const std::string rels =
      "<Relationships><Relationship Id=\"rId3\" Target=\"../notesSlides/notesSlide1.xml\"/>"
      "<Relationship Id=\"rId2\" Target='../charts/chart3.xml'/>"
      "<Relationship Id=\"rId4\" Target=\"/ppt/diagrams/data1.xml\"/>"
      "<Relationship Id=\"rId5\" Target=\"../charts/chart3.xml\"/>"
      "<Relationship Id=\"rId6\" Target=\"../media/image1.png\"/></Relationships>";
  const std::string chart =
      "<c:chartSpace xmlns:c=\"c\"><c:title><c:tx><c:rich><a:p><a:r><a:t>Sales</a:t></a:r></a:p></c:rich></c:tx></c:title>"
      "<c:ser><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:pt idx=\"0\"><c:v>North</c:v></c:pt></c:strCache>"
      "</c:strRef></c:tx><c:val><c:numRef><c:f>Sheet1!$B$2</c:f><c:numCache><c:formatCode>General</c:formatCode>"
      "<c:pt idx=\"0\"><c:v>42</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser></c:chartSpace>";
  // chart3.xml is named by two relationships and appears twice: repeated targets are not merged.
  // The unknown entity "&bogus;" disappears, and text under p:timing is left out.
  EXPECT_EQ(text_of({{"ppt/slides/slide1.xml",
                      "<p:sld><a:p><a:t>Body</a:t></a:p><mc:AlternateContent><mc:Choice><a:p><a:t>choice</a:t></a:p>"
                      "</mc:Choice><mc:Fallback><a:p><a:t>fallback</a:t></a:p></mc:Fallback></mc:AlternateContent>"
                      "<p:timing><a:t>timing</a:t></p:timing></p:sld>"},
                     {"ppt/slides/_rels/slide1.xml.rels", rels},
                     {"ppt/charts/chart3.xml", chart},
                     {"ppt/notesSlides/notesSlide1.xml", "<p:notes><a:p><a:t>Speaker note&nbsp;here&bogus;</a:t></a:p></p:notes>"},
                     {"ppt/diagrams/data1.xml", "<dgm:dataModel><a:p><a:t>Diagram</a:t></a:p></dgm:dataModel>"}}),
            "Body\nchoice\n\nDiagram\n\nSales\nNorth\n\n\nSales\nNorth\n\n\nSpeaker note here\n\n");
}

TEST_F(ExtractSlidesTest, ReadsOpenDocumentContentThenEmbeddedObjects) {
  // content.xml is read first although the object is stored before it. Text inside the automatic
  // styles is skipped, a line-break element becomes a line feed, and a frame's title counts as
  // text.
  EXPECT_EQ(text_of({{"mimetype", "application/vnd.oasis.opendocument.presentation"},
                     {"Object 1/content.xml", "<office:document-content><text:p>object</text:p></office:document-content>"},
                     {"content.xml",
                      "<office:document-content><office:automatic-styles><text:p>style</text:p></office:automatic-styles>"
                      "<draw:page><text:p>Title<text:line-break/>line</text:p><draw:frame><svg:title>frame</svg:title>"
                      "</draw:frame></draw:page></office:document-content>"}}),
            "Title\nline\nframe\n\nobject\n\n");
}

// Without a consumer a part is taken only when it is whole text within the
// budget; with one it streams into the sink as it is read.
TEST_F(ExtractSlidesTest, ChargesEveryPartToTheDocumentBudget) {
  const std::vector<ZipMember> deck = {{"ppt/slides/slide1.xml", slide(std::string(200, 'a'))},
                                       {"ppt/slides/slide2.xml", slide("b")}};
  // The slides take 344 and 145 bytes with their markup, so neither fits into 100. Together they
  // are 489 bytes and fit into 1000.
  EXPECT_EQ(text_of(deck, 100), "");
  EXPECT_EQ(text_of(deck, 1000), std::string(200, 'a') + "\n\nb\n\n");
  // The part with a NUL byte is dropped as a whole, and the slide after it is still read. The
  // explicit length keeps the literal from ending at the NUL.
  EXPECT_EQ(text_of({{"ppt/slides/slide1.xml", slide(std::string("nul\0byte", 8))}, {"ppt/slides/slide2.xml", slide("kept")}}),
            "kept\n\n");
  // The first 100 bytes of the first slide hold 80 of markup and 20 letters, so a beginning of the
  // text arrives and nothing of the second slide.
  const std::string streamed = *text_of(deck, 100, true);
  EXPECT_TRUE(streamed.starts_with("aaa")) << streamed;
  EXPECT_EQ(streamed.find('b'), std::string::npos);

  TextSink sink;
  const std::string p = write_deck(deck);
  // A limit one byte below the file's size refuses the deck before its budget matters.
  EXPECT_FALSE(extract_slides(p, fs::file_size(p) - 1, PRESENTATION_PREVIEW_BUDGET, sink));
  // Replaces the deck under the same path, so that only the content, not the name, can cause the
  // refusal.
  testing::write_file(p, "not a package");
  EXPECT_FALSE(extract_slides(p, UINT64_MAX, PRESENTATION_PREVIEW_BUDGET, sink));
}

// A slide's relationships part is read through at most 16 MiB, whatever
// the budget: a larger one names no related parts.
TEST_F(ExtractSlidesTest, ReadsRelationshipsThroughSixteenMebibytes) {
  const std::string target = "<Relationships><Relationship Target=\"../charts/chart1.xml\"/>";
  // The padding stands between the relationship and the closing tag, so it changes the size of the
  // part but not what it names.
  const auto deck = [&](std::size_t padding) {
    return std::vector<ZipMember>{{"ppt/slides/slide1.xml", slide("one")},
                                  {"ppt/slides/_rels/slide1.xml.rels", target + std::string(padding, ' ') + "</Relationships>", true},
                                  {"ppt/charts/chart1.xml", "<c:chartSpace><c:v>chart</c:v></c:chartSpace>"},
                                  {"ppt/slides/slide2.xml", slide("two")}};
  };
  EXPECT_EQ(text_of(deck(1000), PRESENTATION_INDEX_BUDGET), "one\n\nchart\n\ntwo\n\n");
  // The relationship itself lies at the very start, well inside 16 MiB, yet the chart is missing:
  // an oversized part is ignored whole, not read up to the limit. Both slides are still read.
  EXPECT_EQ(text_of(deck(17u << 20), PRESENTATION_INDEX_BUDGET), "one\n\ntwo\n\n");
}

TEST(StripSlidePlaceholdersTest, RemovesEveryPlaceholder) {
  // Only the placeholder goes; the blanks around it stay, which leaves two in a row here.
  EXPECT_EQ(strip_slide_placeholders("Slide <number> of <count>"), "Slide  of ");
  EXPECT_EQ(strip_slide_placeholders("<slide-name>: <number><number>"), ": ");
  // Other words in angle brackets are ordinary text and must be kept.
  EXPECT_EQ(strip_slide_placeholders("<other>"), "<other>");
}

}  // namespace
}  // namespace quendral

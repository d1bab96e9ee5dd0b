/*
 * Checks the steps that ready a page for text extraction: quick scans of raw content, rewriting of
 * operators, marking of hidden text, cost estimates and the emptying of streams that hold no page
 * text. The parts meet in SignalMarker, whose numbers are drawn at random and written into the
 * content as path coordinates, so that a later reader of the drawing can tell the markers from
 * ordinary fills. Most tests call one function on hand-written content or objects; the page
 * preparation tests load a whole file and run prepare_page on it. Maps and sets passed by
 * reference, such as the cost memo and the visited objects, carry over between calls and are
 * cleared where a test needs a fresh start.
 */
#include "core/pdf/page_preparation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/pdf/content_cost.h"
#include "core/pdf/load_pdf_document.h"
#include "core/pdf/syntax_precheck.h"
#include "tests/pdf/text_fixture.h"
#include "core/pdf/content_rewrite.h"
#include "core/pdf/hidden_text.h"
#include "core/pdf/signal_marker.h"

namespace quendral::pdf {
namespace {

TEST(ContentRewriteTest, PreScanFindsSignsOfHiddenText) {
  struct Case {
    const char* content;
    bool hit;
  };
  // Each operator is judged by the operands right before it: "/Name 1 g" is a hit and "1 /Name g"
  // is not. Strings, comments and inline image data must not count, and image data ends only at an
  // EI that stands alone, so "xEIx" does not end it. "0 sc" is a hit because 0 can mean no ink,
  // and the operator does not say which colour space is in force.
  const Case cases[] = {
      {"1 1 1 rg BT (x) Tj ET", true},  {"0 0 0 rg BT (x) Tj ET", false}, {"0 0 0 0 k", true},
      {"0 sc", true},                   {"0.5 sc", false},                {"1 g", true},
      {"0.995 0.995 0.995 RG", true},   {"3 Tr", true},                   {"7 Tr", true},
      {"2 Tr", false},                  {"3.7 Tr", true},                 {"g", false},
      {"/Name 1 g", true},              {"1 /Name g", false},             {"(1 g) Tj", false},
      {"% 1 g\n0 g", false},            {"BI /W 1 ID 1 g xEIx EI 0 g", false},
      {"BI /W 1 ID abc EI 1 g", true},  {"BI /W 1 ID 1 g EI", false},
  };
  for (const Case& c : cases) EXPECT_EQ(content_may_hide_text(c.content), c.hit) << c.content;
}

TEST(ContentRewriteTest, RewritesQuotesAndActualText) {
  // A quote counts only as an operator with something before it, not as a character inside a
  // string.
  EXPECT_TRUE(needs_operation_rewrite("(a) '"));
  EXPECT_TRUE(needs_operation_rewrite("1 2 (a) \"\n"));
  EXPECT_FALSE(needs_operation_rewrite("(it's) Tj"));
  EXPECT_FALSE(needs_operation_rewrite("'"));
  EXPECT_TRUE(needs_operation_rewrite("/ActualText"));
  SignalMarker m;
  m.points = {1, 2, 3, 4, 5, 6, 7, 8};
  // The quote operators are spelled out as the steps they stand for. The double quote takes word
  // spacing first and character spacing second, so "1 2" turns into 2 Tc and 1 Tw. The inline
  // image leaves nothing in the output.
  EXPECT_EQ(*rewrite_operations("(a) ' 1 2 (b) \" BI /W 1 ID x EI", m), "T*\n(a) Tj\n2 Tc\n1 Tw\nT*\n(b) Tj");
  const std::string spans = *rewrite_operations(
      "/Span << /ActualText (ab) >> BDC /Span << /ActualText (no) >> BDC (x) Tj EMC EMC /P /Props BDC EMC", m);
  // One begin (with "ab": 97, 98), one end, for the outer span only.
  EXPECT_EQ(spans.find("-4194304.5 0 m\n1 2 l\n3 4 l\n5 6 l\n7 8 l\n97 0 l\n98 0 l\nf\n"), 0u) << spans;
  // The end marker carries a 1 after the eight points and stands directly before the EMC that
  // closes the outer span.
  EXPECT_NE(spans.find("7 8 l\n1 0 l\nf\nEMC"), std::string::npos) << spans;
  // 110 is the code of "n", the first letter of the inner span's "no", which must leave no trace.
  EXPECT_EQ(spans.find("110 0 l"), std::string::npos);
}

TEST(ContentRewriteTest, HiddenMarkersFrameMaskedText) {
  SignalMarker m;
  m.x = -4194305.5;
  // The mask has one entry for each shown string, in order: "a" is visible and the other three are
  // hidden. Hidden markers lie 2 to the left of the marker's x, hence -4194307.5.
  const std::string out = *write_hidden_markers("(a) Tj (b) Tj /Fm1 Do (c) Tj (d) Tj", {0, 1, 1, 1}, m);
  const auto count = [&](const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t p = out.find(needle); p != std::string::npos; p = out.find(needle, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("-4194307.5 0 m"), 4u);  // on before b, off before Do, on before c, off at the end
  EXPECT_LT(out.find("(a) Tj"), out.find("-4194307.5"));
}

TEST(ContentCostTest, WeighsFormsByHowOftenTheyAreDrawn) {
  PdfDocument document;
  PdfStream form;
  form.dict.set("Subtype", PdfObject::name("Form"));
  document.insert({5, 0}, PdfObject(form));
  PdfDict xobjects;
  xobjects.set("Fm1", PdfObject(ObjectId{5, 0}));
  PdfDict resources;
  resources.set("XObject", PdfObject(xobjects));

  // Form 5 has no resources of its own and is drawn three times by content 4. Each draw costs the
  // form's 1000 plus 8, so the total is 100 + 3 * 1008 = 3124.
  std::map<ObjectId, ContentStats> stats;
  stats[{4, 0}] = ContentStats{100, 3, std::map<std::string, std::uint64_t>{{"Fm1", 3}}};
  stats[{5, 0}] = ContentStats{1000, 0, std::nullopt};
  ContentCostMemo memo;
  EXPECT_EQ(content_cost(document, stats, memo, {4, 0}, &resources, 64), 100u + 3u * 1008u);
  // A form that draws itself is unbounded.
  stats[{5, 0}] = ContentStats{1000, 1, std::map<std::string, std::uint64_t>{{"Fm1", 1}}};
  // The memo still holds the cost found for form 5 before it drew itself, and that old figure
  // would be returned without this.
  memo.clear();
  EXPECT_EQ(content_cost(document, stats, memo, {5, 0}, &resources, 64), UINT64_MAX);
  // A stream without statistics costs nothing.
  EXPECT_EQ(content_cost(document, stats, memo, {9, 0}, &resources, 64), 0u);
}

TEST(HiddenTextTest, ColoursAndModes) {
  const auto numbers = [](std::initializer_list<double> values) {
    std::vector<PdfObject> out;
    for (const double v : values) out.emplace_back(v);
    return out;
  };
  EXPECT_TRUE(is_white(ColourSpaceKind::Cmyk, numbers({0, 0, 0, 0})));
  EXPECT_TRUE(is_white(ColourSpaceKind::Rgb, numbers({1, 1, 1})));
  EXPECT_TRUE(is_white(ColourSpaceKind::Rgb, numbers({0.995, 0.995, 0.995})));
  // The number of components must fit the space, so two values are never a white RGB. NaN must not
  // pass for white either.
  EXPECT_FALSE(is_white(ColourSpaceKind::Rgb, numbers({1, 1})));
  EXPECT_FALSE(is_white(ColourSpaceKind::Gray, numbers({NAN})));
  // For a spot colour 0 means no ink, so the paper shows through; for gray and RGB white lies at
  // 1.
  EXPECT_TRUE(is_white(ColourSpaceKind::Spot, numbers({0})));
  EXPECT_FALSE(is_white(ColourSpaceKind::Other, numbers({1})));

  VisibilityState invisible;
  invisible.render_mode = 3;
  EXPECT_EQ(text_hidden(invisible, PaintFlags{}), 1);
  // Painting flags can make text visible that its state alone would hide: both flags do so for
  // mode 3, and the first is enough for a white fill.
  EXPECT_EQ(text_hidden(invisible, PaintFlags{true, true}), 0);
  VisibilityState white;
  white.fill_white = true;
  EXPECT_EQ(text_hidden(white, PaintFlags{}), 1);
  EXPECT_EQ(text_hidden(white, PaintFlags{true, false}), 0);
}

TEST(HiddenTextTest, PageCheckLooksAtTransparencyAndCandidates) {
  PdfDocument document;
  // Builds the nesting that a page uses: ExtGState holds the named state GS1, and that holds the
  // CA value.
  const auto resources_with_alpha = [](double ca) {
    PdfDict state;
    state.set("CA", PdfObject(ca));
    PdfDict states;
    states.set("GS1", PdfObject(state));
    PdfDict resources;
    resources.set("ExtGState", PdfObject(states));
    return resources;
  };
  std::set<ObjectId> visited;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  PdfDict low = resources_with_alpha(0.01);
  // An alpha of 0.01 still counts as invisible and 0.02 no longer does, so the two cases enclose
  // the threshold.
  EXPECT_TRUE(page_may_hide_text(document, &low, {}, visited, 64, deadline));
  PdfDict high = resources_with_alpha(0.02);
  // The set outlives the call, so it is emptied to let the second check begin as the first did.
  visited.clear();
  EXPECT_FALSE(page_may_hide_text(document, &high, {}, visited, 64, deadline));
  EXPECT_FALSE(page_may_hide_text(document, nullptr, {}, visited, 64, deadline));
}

TEST(HiddenTextTest, MasksOfOneStreamAreAnded) {
  HiddenTextAnalysis analysis;
  record_mask(analysis, {3, 0}, {1, 1, 1});
  record_mask(analysis, {3, 0}, {1, 0});
  // Position by position, {1,1,1} and {1,0} give {1,0,0}: places missing from the shorter mask
  // count as visible. Text is thus hidden only if it was hidden each time the stream was drawn.
  // `analysed` still counts both calls.
  EXPECT_EQ(analysis.masks.at({3, 0}), (HiddenTextMask{1, 0, 0}));
  EXPECT_EQ(analysis.analysed.size(), 2u);
}

TEST(SignalMarkerTest, DrawsNumbersThatSurviveContentText) {
  std::array<std::uint8_t, 24> bytes{};
  bytes[0] = 0xFF;
  bytes[1] = 0xFF;
  bytes[2] = 0xFF;
  bytes[3] = 0xFF;
  bytes[8] = 0x34;
  bytes[9] = 0x12;
  const SignalMarker m = signal_marker_from_bytes(bytes);
  // The first bytes are cut to 21 bits, 0x1FFFFF, and joined with 4194304, which gives 6291455 and
  // so x = -6291455.5. The points are read low byte first: 0x34, 0x12 is 0x1234.
  EXPECT_EQ(m.x, -0.5 - (0x1FFFFF | 4194304));
  EXPECT_EQ(m.points[0], 0x1234);
  const SignalMarker drawn = draw_signal_marker();
  EXPECT_LE(drawn.x, -4194304.5);
  EXPECT_GE(drawn.x, -6291455.5);
  // From 4194304 up to 8388608 a float still has steps of 0.5, so the fraction survives a reader
  // that keeps coordinates in single precision.
  EXPECT_EQ(static_cast<double>(static_cast<float>(drawn.x)), drawn.x);
  // SipHash-1-3 differs by key and by input.
  const char text[] = "abc";
  EXPECT_NE(siphash13(1, 2, text, 3), siphash13(1, 3, text, 3));
  EXPECT_NE(siphash13(1, 2, text, 3), siphash13(1, 2, text, 2));
}

}  // namespace
}  // namespace quendral::pdf

namespace quendral::pdf {
namespace {

TEST(PagePreparationTest, EmptiesImagesEmbeddedFilesAndMetadataWithoutDecodingThem) {
  testing::PdfWriter w = testing::text_document("BT /F1 12 Tf (x) Tj ET /Im1 Do", "/XObject << /Im1 10 0 R >>");
  // Data that would not inflate: had it been decoded, it would come back raw.
  w.objects[10] = testing::stream_object("/Type /XObject /Subtype /Image /Filter /FlateDecode /Width 1 /Height 1", "not zlib");
  w.objects[11] = testing::stream_object("/Type /EmbeddedFile /Filter /FlateDecode", "not zlib either");
  w.objects[12] = testing::stream_object("/Type /Metadata /Subtype /XML", "<x:xmpmeta/>");
  // The three streams hang on the page in different ways: the image through its resources, the
  // metadata directly, and the embedded file inside PieceInfo.
  w.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
                 "/XObject << /Im1 10 0 R >> >> /Metadata 12 0 R /PieceInfo << /File 11 0 R >> >>";
  auto buffer = std::make_shared<std::string>(w.bytes());
  std::optional<PdfDocument> document =
      load_pdf_document(buffer, buffer->size() / 4 + 262144, std::chrono::steady_clock::now() + std::chrono::seconds(3));
  ASSERT_TRUE(document);
  PreparationState state;
  state.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  const PageOutcome outcome = prepare_page(state, *document, {3, 0}, false);
  EXPECT_FALSE(outcome.stop);
  for (const std::uint32_t n : {10u, 11u, 12u}) {
    const PdfStream* s = document->find({n, 0})->as_stream();
    EXPECT_EQ(s->data(), "\n") << n;
    EXPECT_FALSE(s->dict.contains("Filter")) << n;
  }
  EXPECT_TRUE(state.content_stats.contains({4, 0}));
  // The content stream is measured as part of the preparation, and its single Do is counted.
  EXPECT_EQ(state.content_stats.at({4, 0}).do_count, 1u);
}

TEST(PagePreparationTest, AMissingPageStopsTheRun) {
  PdfDocument empty;
  PreparationState state;
  EXPECT_TRUE(prepare_page(state, empty, {3, 0}, false).stop);
}

TEST(SyntaxPrecheckTest, WeighsObjectsBeforeTheyAreParsed) {
  // The figures fit 2 for a dictionary plus 1 for each key and value, so ten pairs give 22. An
  // array comes to 5 plus 1 for each number in it.
  EXPECT_EQ(object_syntax_weight("<< /A 1 /B 2 /C 3 /D 4 /E 5 /F 6 /G 7 /H 8 /I 9 /J 10 >>", 0, 1000), 22u);
  std::string array = "[";
  for (int i = 0; i < 1000000; ++i) array += "1 ";
  array += "]";
  EXPECT_EQ(object_syntax_weight(array, 0, UINT64_MAX), 1000005u);
  // Stream data after the dictionary is never weighed.
  EXPECT_EQ(object_syntax_weight("<< /Length 3 >>\nstream\n[[[\nendstream", 0, 1000), 4u);
  const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  EXPECT_TRUE(syntax_within_budget("1 0 obj << /A 1 >> endobj trailer << /Root 1 0 R >>", 10, later));
  // At 5 for each array, the five brackets come to 25 against a budget of 10, although they are
  // never closed.
  EXPECT_FALSE(syntax_within_budget("1 0 obj [[[[[ endobj", 10, later));
}

}  // namespace
}  // namespace quendral::pdf

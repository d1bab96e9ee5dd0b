/*
 * Feeds small PDF dictionaries, written as text, through the font preparation and compares the
 * result, mostly as text again. A dictionary is changed in place, while the streams it refers to
 * are looked up in the document by object id and their new content is entered in the replacements.
 * Those also carry a deadline and a width budget, shared by successive calls. The closing tests
 * call two helpers directly: the one that normalises ToUnicode maps and the one that reads the
 * clear text of a Type 1 program.
 */
#include "core/pdf/font_preparation.h"

#include <gtest/gtest.h>

#include "core/pdf/content_stream.h"
#include "core/pdf/pdf_lexer.h"
#include "core/pdf/pdf_parser.h"
#include "core/pdf/standard_fonts.h"
#include "core/pdf/to_unicode_map.h"
#include "core/pdf/type1_program.h"

namespace quendral::pdf {
namespace {

// If the text is no dictionary, the expectation fails with that text in its message and the test
// goes on with an empty dictionary, instead of dereferencing an object that isn't there.
PdfDict dict_of(std::string_view text) {
  Lexer lexer(text);
  std::optional<PdfObject> object = parse_object(lexer);
  EXPECT_TRUE(object && object->as_dict()) << text;
  return object && object->as_dict() ? *object->as_dict() : PdfDict{};
}

std::string written(const PdfObject& object) {
  std::string out;
  write_pdf_object(out, object);
  return out;
}

PdfStream stream_with(std::string_view dict, std::string data) {
  PdfStream s;
  s.dict = dict_of(dict);
  s.set_data(std::move(data));
  return s;
}

// Dictionaries prepared through one Fixture share its replacements and budget, so a test that
// checks either has to allow for its earlier calls.
struct Fixture {
  PdfDocument document;
  StreamReplacements replacements;
  // Far enough ahead that the time limit plays no part with inputs this small.
  Fixture() { replacements.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10); }
  PdfDict prepared(std::string_view text) {
    PdfDict d = dict_of(text);
    prepare_font_dict(d, document, replacements);
    return d;
  }
};

TEST(FontPreparationTest, DifferencesTextsAreThoseOfTheReference) {
  // In these texts a number sets the code and the names after it count up from there: "161
  // /exclamdown /cent" gives cent the code 162. A new number is needed only where the run breaks.
  const std::string_view standard = standard_differences_text();
  EXPECT_EQ(standard.size(), 609u);
  EXPECT_TRUE(standard.starts_with("39 /quoteright 96 /quoteleft 161 /exclamdown /cent"));
  EXPECT_TRUE(standard.ends_with("248 /lslash /oslash /oe /germandbls"));
  const std::string_view symbol = symbol_differences_text();
  EXPECT_EQ(symbol.size(), 1837u);
  EXPECT_TRUE(symbol.starts_with("32 /space /exclam /universal"));
  EXPECT_TRUE(symbol.ends_with("/bracerightmid /bracerightbt"));
  EXPECT_NE(symbol.find("/braceex 241 /angleright"), std::string_view::npos);  // no code 240
  EXPECT_NE(symbol.find("160 /Euro"), std::string_view::npos);
  EXPECT_EQ(kIdentityCMapText.size(), 98u);
}

// Differences lists departures from a base. When no base is named, the base is spelt out in front,
// chosen by font: Helvetica gets the standard text, Symbol its own. The font's entries come last,
// so for a reader that takes them in order they win over the base.
TEST(FontPreparationTest, WritesTheBaseEncodingIntoDifferences) {
  Fixture f;
  const PdfDict helvetica =
      f.prepared("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [128 /Euro] >> >>");
  const std::string encoding = written(*helvetica.get("Encoding"));
  EXPECT_TRUE(encoding.starts_with("<</Differences [39 /quoteright 96 /quoteleft 161 /exclamdown")) << encoding;
  EXPECT_TRUE(encoding.ends_with("248 /lslash /oslash /oe /germandbls 128 /Euro] >>")) << encoding;

  const PdfDict symbol = f.prepared("<< /Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [65 /Alpha] >> >>");
  EXPECT_TRUE(written(*symbol.get("Encoding")).starts_with("<</Differences [32 /space /exclam /universal"));
  // A symbolic font known as such, or a dingbats font, keeps its own base.
  EXPECT_EQ(written(*f.prepared("<< /Subtype /Type1 /BaseFont /ZapfDingbats /Encoding << /Differences [65 /a1] >> >>")
                         .get("Encoding")),
            "<</Differences [65 /a1] >>");
  // With a BaseEncoding nothing is written in; the walk limits the base.
  PdfObject font(dict_of("<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /StandardEncoding "
                         "/Differences [128 /Euro] >> >>"));
  prepare_object_fonts(font, f.document, f.replacements, 128);
  // StandardEncoding as a base is exchanged for WinAnsiEncoding, while Differences stays as it
  // was.
  EXPECT_EQ(written(*font.as_dict()->get("Encoding")), "<</BaseEncoding /WinAnsiEncoding /Differences [128 /Euro] >>");
}

TEST(FontPreparationTest, LimitsEncodingsToTheKnownForms) {
  Fixture f;
  struct Case {
    const char* font;
    const char* encoding;  // "" for none
  };
  // A name outside the known forms falls back by font type: UniGB-UCS2-H on a Type0 font becomes
  // Identity-H, PDFDocEncoding on a Type1 font becomes WinAnsiEncoding. Identity-V and
  // MacRomanEncoding are known and pass unchanged. Type0 and Type3 fonts without an encoding are
  // given one.
  const Case cases[] = {
      {"<< /Subtype /Type0 /BaseFont /X /Encoding /UniGB-UCS2-H >>", "/Identity-H"},
      {"<< /Subtype /Type0 /BaseFont /X /Encoding /Identity-V >>", "/Identity-V"},
      {"<< /Subtype /Type0 /BaseFont /X >>", "/Identity-H"},
      {"<< /Subtype /Type3 >>", "/WinAnsiEncoding"},
      {"<< /Subtype /TrueType /BaseFont /Arial >>", ""},
      {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /PDFDocEncoding >>", "/WinAnsiEncoding"},
      {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /MacRomanEncoding >>", "/MacRomanEncoding"},
      {"<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode /Identity-H >>", "/WinAnsiEncoding"},
  };
  for (const Case& c : cases) {
    const PdfDict d = f.prepared(c.font);
    const PdfObject* e = d.get("Encoding");
    EXPECT_EQ(e != nullptr ? written(*e) : "", c.encoding) << c.font;
  }
  // A dictionary that is itself an encoding is limited too, without a font around it.
  EXPECT_EQ(written(*f.prepared("<< /BaseEncoding /StandardEncoding >>").get("BaseEncoding")), "/WinAnsiEncoding");
}

TEST(FontPreparationTest, RewritesCompositeWidths) {
  Fixture f;
  // Claims one width for 2^32 codes. The range is cut at code 65535, so the list gets 65536
  // entries and not four billion.
  PdfDict d = f.prepared("<< /Subtype /CIDFontType2 /W [0 4294967295 500] >>");
  const PdfArray& w = *d.get("W")->as_array();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[1].as_array()->size(), 65536u);
  // Expanded widths are paid from the budget, one unit each here: 262144 − 65536 = 196608 are left
  // for later fonts.
  EXPECT_EQ(f.replacements.width_budget, 262144u - 65536u);
  // Code 70000 lies past 65535, so its entry is dropped whole.
  EXPECT_EQ(written(*f.prepared("<< /Subtype /CIDFontType2 /W [70000 [500]] >>").get("W")), "[]");
  // The form "10 12 250" gives codes 10 to 12 the same width, so it is written out as a list of
  // three.
  EXPECT_EQ(written(*f.prepared("<< /Subtype /CIDFontType0 /W [1 [500 600] 10 12 250] >>").get("W")),
            "[1 [500.0 600.0] 10 [250.0 250.0 250.0]]");
  // A list as the last entry keeps its widths (the most common form).
  EXPECT_EQ(written(*f.prepared("<< /Subtype /CIDFontType2 /W [3 [250 333]] >>").get("W")), "[3 [250.0 333.0]]");
  // The trailing 7 opens an entry that has no widths, and is dropped.
  EXPECT_EQ(written(*f.prepared("<< /Subtype /CIDFontType2 /W [3 [250] 7] >>").get("W")), "[3 [250.0]]");
}

TEST(FontPreparationTest, LastCharFollowsWidths) {
  Fixture f;
  std::string widths;
  for (int i = 0; i < 95; ++i) widths += "500 ";
  const PdfDict d = f.prepared("<< /Subtype /TrueType /FirstChar 32 /LastChar 40 /Widths [" + widths + "] >>");
  // Worked out from the 95 widths, not from the 40 in the dictionary: 32 + 95 − 1 = 126.
  EXPECT_EQ(*d.get("LastChar")->as_int(), 126);
}

// What happens depends on the stream. Type1C is left alone and gets no entry; OpenType is replaced
// by a single newline; a Type 1 program is cut just before eexec, which drops its binary part. A
// program that opens 70 nested arrays without closing them is refused, and its key leaves the
// dictionary.
TEST(FontPreparationTest, ReplacesFontProgramsOnce) {
  Fixture f;
  std::string many_openers(70, '[');
  f.document.insert({10, 0}, PdfObject(stream_with("<< /Subtype /Type1C >>", "CFF")));
  f.document.insert({11, 0}, PdfObject(stream_with("<< /Subtype /OpenType >>", "OTF")));
  f.document.insert({12, 0}, PdfObject(stream_with("<< >>", "%!FontType1 /Encoding StandardEncoding def eexec BINARY")));
  f.document.insert({13, 0}, PdfObject(stream_with("<< >>", many_openers + " eexec")));
  f.document.insert({14, 0}, PdfObject(stream_with("<< >>", "1 beginbfchar <01> <0041> endbfchar")));

  EXPECT_TRUE(f.prepared("<< /FontFile3 10 0 R >>").contains("FontFile3"));
  EXPECT_FALSE(f.replacements.entries.contains({10, 0}));
  EXPECT_TRUE(f.prepared("<< /FontFile3 11 0 R >>").contains("FontFile3"));
  EXPECT_EQ(f.replacements.entries.at({11, 0}).bytes, "\n");
  EXPECT_TRUE(f.prepared("<< /FontFile 12 0 R >>").contains("FontFile"));
  EXPECT_EQ(f.replacements.entries.at({12, 0}).bytes, "%!FontType1 /Encoding StandardEncoding def ");
  EXPECT_FALSE(f.prepared("<< /FontFile 13 0 R >>").contains("FontFile"));
  // One stream as ToUnicode, then as FontFile: the first kind stays.
  EXPECT_TRUE(f.prepared("<< /ToUnicode 14 0 R >>").contains("ToUnicode"));
  // An object id has one entry with one kind. Stream 14 is already entered as a ToUnicode map, so
  // it can't serve as a font program too, and the FontFile key goes.
  EXPECT_FALSE(f.prepared("<< /FontFile 14 0 R >>").contains("FontFile"));
  EXPECT_EQ(f.replacements.entries.at({14, 0}).kind, ReplacementKind::ToUnicodeMap);
  // A ToUnicode that is no stream goes, unless it is the name Identity-H.
  EXPECT_FALSE(f.prepared("<< /ToUnicode /Identity-V >>").contains("ToUnicode"));
  EXPECT_TRUE(f.prepared("<< /ToUnicode /Identity-H >>").contains("ToUnicode"));
}

TEST(FontPreparationTest, ColourProfilesBecomePlaceholders) {
  Fixture f;
  f.document.insert({20, 0}, PdfObject(stream_with("<< /N 3 >>", "ICC profile bytes")));
  // Reached by walking, not through a font key: the holder's dictionary leads to this array, and
  // the array to stream 20.
  PdfObject space = PdfObject(PdfArray{PdfObject::name("ICCBased"), PdfObject(ObjectId{20, 0})});
  PdfDict resources;
  resources.set("CS0", space);
  PdfObject holder(resources);
  prepare_object_fonts(holder, f.document, f.replacements, 128);
  EXPECT_EQ(f.replacements.entries.at({20, 0}).kind, ReplacementKind::Placeholder);
}

TEST(ToUnicodeMapTest, NormalisesWithinBudgets) {
  struct Case {
    const char* name;
    std::string cmap;
    std::string expected;
  };
  // In a range the last unit of the destination counts up: 0041 to 0043 onto 00410042 ends at
  // 00410044. That unit wraps, so the code after FFFF gets 0000. The range 0000 to FFFF holds
  // 65536 codes, which is not below the budget, so nothing of it is kept. D83DDE00 is a complete
  // surrogate pair and stays, while D800 alone goes.
  const std::vector<Case> cases = {
      {"the whole range is not below the budget", "1 beginbfrange <0000> <FFFF> <0000> endbfrange",
       "0 beginbfchar\nendbfchar\n0 beginbfrange\nendbfrange\n"},
      {"a range with a two-unit destination",
       "beginbfrange <0041> <0043> <00410042> endbfrange",
       "3 beginbfchar\n<00000041> <00410042>\n<00000042> <00410043>\n<00000043> <00410044>\nendbfchar\n0 beginbfrange\nendbfrange\n"},
      {"a range past U+FFFF is expanded", "beginbfrange <01> <02> <FFFF> endbfrange",
       "2 beginbfchar\n<00000001> <FFFF>\n<00000002> <0000>\nendbfchar\n0 beginbfrange\nendbfrange\n"},
      {"a plain range", "beginbfrange <20> <7E> <0020> endbfrange",
       "0 beginbfchar\nendbfchar\n1 beginbfrange\n<00000020> <0000007E> <0020>\nendbfrange\n"},
      {"a five-byte source is dropped, a three-byte destination gives one unit",
       "beginbfchar <0102030405> <0041> <0001> <004142> endbfchar",
       "1 beginbfchar\n<00000001> <0041>\nendbfchar\n0 beginbfrange\nendbfrange\n"},
      {"an array destination", "beginbfrange <01> <02> [<0066> <00660069>] endbfrange",
       "2 beginbfchar\n<00000001> <0066>\n<00000002> <00660069>\nendbfchar\n0 beginbfrange\nendbfrange\n"},
      {"an unpaired surrogate is dropped", "beginbfchar <01> <D800> <02> <D83DDE00> endbfchar",
       "1 beginbfchar\n<00000002> <D83DDE00>\nendbfchar\n0 beginbfrange\nendbfrange\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalise_to_unicode(c.cmap), c.expected) << c.name;
    // The output must come back unchanged when normalised again, so a map that is processed twice
    // loses nothing.
    EXPECT_EQ(normalise_to_unicode(c.expected), c.expected) << c.name << " (written again)";
  }
}

TEST(Type1ProgramTest, ReadsTheClearTextAndItsEncoding) {
  EXPECT_EQ(type1_clear_text("no marker"), "");
  // The clear text is what stands before eexec; the two bytes after it stand in the binary part.
  const std::string program =
      "%!PS-AdobeFont-1.0\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 65 /A put\ndup 97 /a.sc "
      "put\nreadonly def\ncurrentfile eexec\x80\x81";
  const std::string clear = type1_clear_text(program);
  ASSERT_FALSE(clear.empty());
  // The loop first gives every code .notdef, then the dup lines set 65 and 97. Code 66 keeps
  // .notdef, which is not reported as a glyph name.
  const auto encoding = type1_builtin_encoding(clear);
  ASSERT_TRUE(encoding);
  EXPECT_EQ((*encoding)[65], "A");
  EXPECT_EQ((*encoding)[97], "a.sc");
  EXPECT_EQ((*encoding)[66], "");
  // An encoding given by name has no table of its own to read, so there is no result.
  EXPECT_FALSE(type1_builtin_encoding("/Encoding StandardEncoding def"));
}

}  // namespace
}  // namespace quendral::pdf

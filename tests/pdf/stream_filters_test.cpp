/*
 * Checks the stream decoder and the helpers that measure, look up and parse PDF content, all on
 * objects built in memory. Decoding has three outcomes: Decoded with the new bytes, Raw with the
 * stored bytes untouched when the filters or their data are not handled, and Refused when the
 * output would or could pass the caller's limit. The later tests cover syntax cost, dictionary
 * lookup through references, counts of drawing operators, and content that must survive being
 * written and parsed again.
 */
#include "core/pdf/stream_filters.h"

#include <gtest/gtest.h>

#include "core/pdf/content_stats.h"
#include "core/pdf/content_stream.h"
#include "core/pdf/filter_decoders.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/syntax_cost.h"
#include "tests/extract/zlib_fixture.h"

namespace quendral::pdf {
namespace {

PdfStream make_stream(PdfDict dict, std::string data) {
  PdfStream s;
  s.dict = std::move(dict);
  s.set_data(std::move(data));
  return s;
}

PdfDict filter(PdfObject f) {
  PdfDict d;
  d.set("Filter", std::move(f));
  return d;
}

PdfObject names(std::initializer_list<const char*> list) {
  PdfArray a;
  for (const char* n : list) a.push_back(PdfObject::name(n));
  return PdfObject(std::move(a));
}

using Kind = DecodedContent::Kind;

TEST(StreamFiltersTest, FlateIsDecodedUpToTheLimit) {
  const std::string plain(1000, 'p');
  const PdfStream s = make_stream(filter(PdfObject::name("FlateDecode")), testing::zlib_compress(plain));
  EXPECT_EQ(decode_stream_limited(s, 1000).kind, Kind::Decoded);
  EXPECT_EQ(decode_stream_limited(s, 1000).bytes, plain);
  // The limit is inclusive: 1000 bytes fit 1000, and with 999 the stream is refused whole instead
  // of being cut to size.
  EXPECT_EQ(decode_stream_limited(s, 999).kind, Kind::Refused);

  // Raw deflate without the zlib header decodes through the retry.
  const PdfStream raw = make_stream(filter(PdfObject::name("FlateDecode")), "xx" + testing::raw_deflate(plain));
  // "xx" stands where the two header bytes would be. 0x7878 is no multiple of 31, so it fails
  // zlib's header check, and the data decodes only once those bytes are skipped.
  EXPECT_EQ(decode_stream_limited(raw, 1 << 20).bytes, plain);

  // A truncated stream gives what inflated before the damage.
  std::string text;
  // Changing numbers keep the compressed data long enough that half of it still holds some output.
  for (int i = 0; i < 5000; ++i) text += std::to_string(i) + " Tj ";
  const std::string z = testing::zlib_compress(text);
  const PdfStream cut = make_stream(filter(PdfObject::name("FlateDecode")), z.substr(0, z.size() / 2));
  const DecodedContent prefix = decode_stream_limited(cut, 1 << 20);
  EXPECT_EQ(prefix.kind, Kind::Decoded);
  EXPECT_FALSE(prefix.bytes.empty());
  // How far inflating gets is left open; what came out must be an exact beginning of the text.
  EXPECT_EQ(prefix.bytes, text.substr(0, prefix.bytes.size()));
}

TEST(StreamFiltersTest, UnhandledFiltersGiveTheRawContent) {
  const std::string z = testing::zlib_compress("content");
  struct Case {
    const char* what;
    PdfDict dict;
    Kind kind;
  };
  // The data is valid zlib throughout, so applying even the first filter of "flate then DCT" would
  // change the content and show up. The reference stays unresolved because the decoder is given no
  // document to look it up in.
  const Case cases[] = {
      {"no filter", PdfDict(), Kind::Raw},
      {"empty list", filter(names({})), Kind::Raw},
      {"hex then flate", filter(names({"ASCIIHexDecode", "FlateDecode"})), Kind::Raw},
      {"flate then DCT", filter(names({"FlateDecode", "DCTDecode"})), Kind::Raw},
      {"a reference", filter(PdfObject(ObjectId{3, 0})), Kind::Raw},
  };
  for (const Case& c : cases) {
    const PdfStream s = make_stream(c.dict, z);
    const DecodedContent d = decode_stream_limited(s, 1 << 20);
    EXPECT_EQ(d.kind, c.kind) << c.what;
    EXPECT_EQ(d.content(), z) << c.what;
  }
}

TEST(StreamFiltersTest, PngPredictorsFollowDecodeParms) {
  // Two rows of five bytes, each "Up" from the row before.
  const std::string filtered = std::string("\x02\x01\x02\x03\x04\x05", 6) + std::string("\x02\x01\x01\x01\x01\x01", 6);
  const std::string z = testing::zlib_compress(filtered);
  PdfDict parms;
  parms.set("Predictor", PdfObject::integer(12));
  parms.set("Columns", PdfObject::integer(5));
  PdfDict with = filter(PdfObject::name("FlateDecode"));
  with.set("DecodeParms", PdfObject(parms));
  // The first row has zeros above it and stays 1 to 5; the second adds 1 to each and gives 2 to 6.
  // Without the type bytes, 12 bytes become 10.
  EXPECT_EQ(decode_stream_limited(make_stream(with, z), 1 << 20).bytes, std::string("\x01\x02\x03\x04\x05\x02\x03\x04\x05\x06", 10));

  PdfDict tiff = filter(PdfObject::name("FlateDecode"));
  PdfDict tiff_parms = parms;
  tiff_parms.set("Predictor", PdfObject::integer(2));
  tiff.set("DecodeParms", PdfObject(tiff_parms));
  // Predictor 2 is the TIFF one. It is not undone: the inflated bytes come back as they are.
  EXPECT_EQ(decode_stream_limited(make_stream(tiff, z), 1 << 20).bytes, filtered);

  PdfDict in_array = filter(PdfObject::name("FlateDecode"));
  in_array.set("DecodeParms", PdfObject(PdfArray{PdfObject(parms)}));
  // Parameters inside an array are not applied either, even with a single entry.
  EXPECT_EQ(decode_stream_limited(make_stream(in_array, z), 1 << 20).bytes, filtered);

  const std::string short_rows = testing::zlib_compress("\x02\x01\x02\x03\x04");
  // Five bytes cannot fill a row of one type byte and five columns, so the stored stream is
  // returned and not a partial row.
  EXPECT_EQ(decode_stream_limited(make_stream(with, short_rows), 1 << 20).kind, Kind::Raw);
}

TEST(StreamFiltersTest, LzwAndAscii85AreCheckedForTheirWorstCaseFirst) {
  // The first nine bits of 0x80 0x80 are 257, the end code, so this data would decode to nothing.
  // It is refused for its length alone: one LZW code can stand for a very long string, and 20,000
  // bytes could pass even 64 MiB.
  const PdfStream big = make_stream(filter(PdfObject::name("LZWDecode")), std::string(20000, '\x80'));
  EXPECT_EQ(decode_stream_limited(big, 67108864).kind, Kind::Refused);

  // "ABCABC": clear, A, B, C, AB (258), C... packed in 9-bit codes.
  const std::vector<int> codes = {256, 65, 66, 67, 258, 67, 257};
  std::string packed;
  std::uint32_t bits = 0;
  int count = 0;
  for (int code : codes) {
    // Codes go in with the highest bit first. Older bits drop off the top of the word unharmed,
    // since at most 16 are still waiting to be written.
    bits = (bits << 9) | static_cast<std::uint32_t>(code);
    count += 9;
    while (count >= 8) {
      packed += static_cast<char>((bits >> (count - 8)) & 0xFF);
      count -= 8;
    }
  }
  // Seven codes make 63 bits: seven full bytes and seven bits left over, padded here with one
  // zero.
  if (count > 0) packed += static_cast<char>((bits << (8 - count)) & 0xFF);
  EXPECT_EQ(decode_stream_limited(make_stream(filter(PdfObject::name("LZWDecode")), packed), 1 << 20).bytes, "ABCABC");

  const PdfStream a85 = make_stream(filter(PdfObject::name("ASCII85Decode")), "87cURD]i,\"Ebo80~>");
  EXPECT_EQ(decode_stream_limited(a85, 1 << 20).bytes, "Hello World!");
  // "z" stands for four zero bytes, so each character may become four. The real output is only 12
  // bytes, but the check comes before decoding.
  EXPECT_EQ(decode_stream_limited(a85, 40).kind, Kind::Refused);  // 17 x 4 > 40
}

TEST(StreamFiltersTest, StreamHasNameTakesNoReference) {
  PdfDict d;
  d.set("Subtype", PdfObject(ObjectId{7, 0}));
  d.set("Type", PdfObject::name("XObject"));
  const PdfStream s = make_stream(d, "");
  // No document is passed, so a reference cannot be followed and counts as no match.
  EXPECT_FALSE(stream_has_name(s, "Subtype", "Image"));
  EXPECT_TRUE(stream_has_name(s, "Type", "XObject"));
  EXPECT_FALSE(stream_has_name(s, "Missing", "XObject"));
}

TEST(SyntaxCostTest, CountsTheObjectsTextWouldMake) {
  struct Case {
    const char* text;
    bool words;
    std::uint64_t cost;
  };
  // The flag changes the price of bare words: "q Q" costs 2 without it and 10 with it, the figure
  // content_stats gives as its weight for the same text.
  for (const Case& c : {Case{"[1 2 3]", false, 8}, Case{"<< /Type /Page >>", false, 4}, Case{"q Q", false, 2},
                        Case{"q Q", true, 10}, Case{"(a b) <00ff>", false, 5}})
    EXPECT_EQ(syntax_cost(c.text, c.words), c.cost) << c.text;
}

TEST(PdfSharedTypesTest, DictGetDictFollowsOneReference) {
  PdfDocument doc;
  PdfDict resources;
  resources.set("Font", PdfObject(PdfDict()));
  doc.insert(ObjectId{2, 0}, PdfObject(resources));
  // Object 3 is itself a reference to object 2, so reaching the dictionary through "Twice" takes
  // two steps, one more than the lookup makes.
  doc.insert(ObjectId{3, 0}, PdfObject(ObjectId{2, 0}));
  PdfDict page;
  page.set("Resources", PdfObject(ObjectId{2, 0}));
  page.set("Twice", PdfObject(ObjectId{3, 0}));
  page.set("List", PdfObject(PdfArray{}));
  EXPECT_NE(dict_get_dict(doc, page, "Resources"), nullptr);
  EXPECT_EQ(dict_get_dict(doc, page, "Twice"), nullptr);
  EXPECT_EQ(dict_get_dict(doc, page, "List"), nullptr);
  EXPECT_EQ(dict_get_dict(doc, page, "Missing"), nullptr);
}

TEST(PdfSharedTypesTest, ContentStatsCountStandaloneDo) {
  const ContentStats stats = content_stats("q /Im1 Do Q");
  EXPECT_EQ(stats.do_count, 1u);
  ASSERT_TRUE(stats.names.has_value());
  EXPECT_EQ(stats.names->at("Im1"), 1u);
  // "#31" is an escaped "1", so this is Im1 spelled differently. The counts by name are given up
  // altogether rather than filed under a wrong name.
  EXPECT_FALSE(content_stats("q /Im#31 Do Q").names.has_value());
  // Letters inside a string are no operator.
  EXPECT_EQ(content_stats("(Dot) Tj").do_count, 0u);
  EXPECT_EQ(content_stats("q Q").weight, 10u);
}

TEST(ContentStreamTest, OperationsWriteAndReadBackTheSame) {
  const std::string content =
      "q 1 0 0 1 72.5 -0.25 cm BT /F1 12 Tf (a\\(b\\)\\\\c\\n) Tj [(x) -120 (y)] TJ ET\n"
      "/Span <</ActualText (fi)>> BDC EMC BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI Q 'x' \" ";
  std::optional<std::vector<ContentOperation>> ops = parse_content(content);
  ASSERT_TRUE(ops.has_value());
  ASSERT_GE(ops->size(), 10u);
  // Counting from q as 0, the inline image is operation 9: BI, ID and EI become one operation,
  // whose second operand is the data without the blanks around it.
  const ContentOperation& image = (*ops)[9];
  ASSERT_EQ(image.op, "BI");
  ASSERT_EQ(image.operands.size(), 2u);
  EXPECT_EQ(*image.operands[1].as_string(), "\x01\x02");
  // Compares operations, not text, so the writer is free to space things differently.
  EXPECT_EQ(parse_content(write_content(*ops)), ops);

  // Marker paths carry reals that must come back exactly.
  std::vector<ContentOperation> marker = {
      {"m", {PdfObject::real(-6291455.5), PdfObject::integer(0)}},
      {"l", {PdfObject::real(-4194304.5 - 2), PdfObject::real(65535.0)}},
      {"f", {}},
  };
  EXPECT_EQ(parse_content(write_content(marker)), marker);

  // One unclosed or stray delimiter, or an image without EI, gives no operations at all, not those
  // read before it.
  for (const char* broken : {"[1 2 Tj", "<< /A 1 BDC", "1 ] Tj", "(unclosed Tj", "BI /W 1 ID abc"})
    EXPECT_FALSE(parse_content(broken).has_value()) << broken;
}

}  // namespace
}  // namespace quendral::pdf

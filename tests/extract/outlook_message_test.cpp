/*
 * Builds small Outlook messages in memory and checks what the reader makes of them. The helpers at
 * the top give the bytes of property names, UTF-16 values, time entries and compressed RTF. Tests
 * list these as nodes, and the fixture packs the nodes into a compound file on disk and hands its
 * path to read_outlook_message. The last two groups skip the file and call the RTF decompressor
 * and the date formatter directly.
 */
#include "core/extract/outlook_message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/extract/extractor_entries.h"
#include "tests/extract/compound_file_fixture.h"
#include "tests/extract/scratch_dir.h"

namespace quendral {
namespace {

using testing::CfbNode;

// Widens each byte to a little-endian UTF-16 unit by adding a zero high byte. That is right for
// ASCII alone, so values outside it need another encoding, such as the 001E type used below.
std::string utf16(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// The id is written as four upper-case hex digits followed by the type, so 0x0037 with "001F"
// gives "__substg1.0_0037001F".
std::string property_name(unsigned id, const char* type) {
  char name[40];
  std::snprintf(name, sizeof name, "__substg1.0_%04X%s", id, type);
  return name;
}

// Type 001F marks a UTF-16 string. A parent of -1 puts the stream at the top level, and any other
// value is the index of the storage node that holds it.
CfbNode text_property(unsigned id, std::string_view value, int parent = -1) {
  return {property_name(id, "001F"), utf16(value), parent, false};
}

// Writes the low byte first: le(0x0102, 4) gives 02 01 00 00. At most eight bytes make sense, as a
// wider shift of a 64-bit value is undefined.
std::string le(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// A fixed-size property entry of the properties stream.
std::string time_entry(unsigned id, std::uint64_t filetime) {
  // Sixteen bytes in all: the tag with the id in its upper half and the time type 0x0040 in its
  // lower, a flags word, then the value. Id 0x0E06 makes the tag 0x0E060040, stored as 40 00 06
  // 0E.
  return le((static_cast<std::uint64_t>(id) << 16) | 0x0040, 4) + le(6, 4) + le(filetime, 8);
}

// A FILETIME counts 100-nanosecond ticks from 1601, so the seconds between 1601 and 1970 are added
// before scaling by ten million.
std::uint64_t filetime_of(std::int64_t unix_seconds) {
  return static_cast<std::uint64_t>(unix_seconds + 11644473600LL) * 10000000ULL;
}

// The first size leaves itself out but counts the twelve header bytes after it: raw size, magic
// and checksum. The checksum stays zero, so these tests rely on the decoder accepting that.
std::string lzfu(std::string_view data, std::uint32_t raw_size) {
  return le(data.size() + 12, 4) + le(raw_size, 4) + "LZFu" + le(0, 4) + std::string(data);
}

class OutlookMessageTest : public testing::ScratchDirTest {
 protected:
  // Each call writes the same m.msg, so a later call replaces the message, and a test may open
  // path("m.msg") again after reading.
  std::optional<OutlookMessage> read(const std::vector<CfbNode>& nodes) {
    return read_outlook_message(write("m.msg", testing::cfb_bytes(nodes)));
  }
};

TEST_F(OutlookMessageTest, HeaderFieldsAndTheDeliveryTime) {
  // The entries start after a 32-byte header. Both times are given, and the expected date is that
  // of 0x0E06 although 0x0039 comes first.
  const std::string properties = std::string(32, '\0') + time_entry(0x0039, filetime_of(1000000000)) +
                                 time_entry(0x0E06, filetime_of(1057056757));
  // The sender has two addresses, and the one expected beside the name is 0x0C1F, not the
  // directory path in 0x5D01. The blanks around the subject are trimmed.
  const auto message = read({text_property(0x0037, "  Quarterly figures "), text_property(0x0C1A, "Ann Smith"),
                             text_property(0x5D01, "/O=EXCHANGE/CN=ANN"), text_property(0x0C1F, "ann@example.org"),
                             text_property(0x0E04, "Bob; Carol"), {"__properties_version1.0", properties, -1, false},
                             text_property(0x1000, "Hello there")});
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->subject, "Quarterly figures");
  EXPECT_EQ(message->from, "Ann Smith <ann@example.org>");
  EXPECT_EQ(message->to, "Bob; Carol");
  EXPECT_EQ(message->date, "Tue, 1 Jul 2003 10:52:37 +0000");
  EXPECT_EQ(message->body, "Hello there");
}

TEST_F(OutlookMessageTest, BodiesAreChosenPlainThenHtmlThenRtf) {
  // A plain body of nothing but white space counts as absent, so the HTML is used.
  const auto html = read({text_property(0x1000, "  \n "), {property_name(0x1013, "0102"), "<p>Hi <b>you</b></p>", -1, false}});
  ASSERT_TRUE(html.has_value());
  EXPECT_EQ(html->body, "\nHi you\n");

  // "{\rtf1" from the format's own dictionary, then literals.
  const std::string data = std::string("\x01\x00\x04 Hi}", 7);
  // Control byte 01 marks the first token as a reference. Its bytes 00 04 mean offset 0 and length
  // 4 + 2 = 6, which copies "{\rtf1". The four literals " Hi}" bring the output to the raw size of
  // 10.
  const auto rtf = read({text_property(0x0037, "s"), {property_name(0x1009, "0102"), lzfu(data, 10), -1, false}});
  ASSERT_TRUE(rtf.has_value());
  EXPECT_EQ(rtf->body, "Hi");

  EXPECT_FALSE(read({text_property(0x0E04, "Only a recipient")}).has_value());
}

// The record tells when its body is not the whole of the message's: cut
// at its characters' limit, or read from a stream longer than is read.
TEST_F(OutlookMessageTest, ABodyCutByALimitSaysSo) {
  // The letters are ASCII, so characters and bytes agree here. The "\xC3\xA9" added below is one
  // character of two bytes and must be dropped whole.
  const std::string at_limit(MSG_BODY_CHARACTERS, 'a');
  // Tags that leave no text: the HTML's text is short, its stream too long.
  std::string tags;
  while (tags.size() <= MSG_PROPERTY_LIMIT) tags += "<b></b>";
  const struct {
    const char* what;
    CfbNode body;
    std::size_t size;
    bool cut;
  } cases[] = {
      {"at the limit", {property_name(0x1000, "001E"), at_limit, -1, false}, MSG_BODY_CHARACTERS, false},
      {"one character more", {property_name(0x1000, "001E"), at_limit + "\xC3\xA9", -1, false}, MSG_BODY_CHARACTERS,
       true},
      // 15 bytes before the tags, so that the limit falls between two of them.
      {"stream past its limit", {property_name(0x1013, "001E"), "<p>Hi there</p>" + tags + "<p>gone</p>", -1, false},
       10, true},
  };
  // The HTML case yields "\nHi there\n", 10 bytes and far below the character limit, yet it is
  // marked as cut because the stream was not read to its end.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto message = read({text_property(0x0037, "s"), c.body});
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->body.size(), c.size);
    EXPECT_EQ(message->body_cut, c.cut);
  }
}

TEST_F(OutlookMessageTest, AttachmentsAreListedUpToFiveHundred) {
  std::vector<CfbNode> nodes{text_property(0x0037, "many")};
  for (int i = 0; i < 600; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "__attach_version1.0_#%08X", i);
    nodes.push_back({name, "", -1, true});
    // The storage's index has to be taken before its children are appended, since they name it as
    // their parent.
    const int storage = static_cast<int>(nodes.size()) - 1;
    if (i == 0) {
      // A blank long name falls back to the short one in 0x3704. The size expected is the length
      // of the data stream 0x3701.
      nodes.push_back(text_property(0x3707, "   ", storage));
      nodes.push_back(text_property(0x3704, "short.txt", storage));
      nodes.push_back({property_name(0x3701, "0102"), std::string(1234, 'x'), storage, false});
    }
  }
  const auto message = read(nodes);
  ASSERT_TRUE(message.has_value());
  ASSERT_EQ(message->attachments.size(), MSG_ATTACHMENT_LIMIT);
  EXPECT_EQ(message->attachments[0].name.value_or(""), "short.txt");
  EXPECT_EQ(message->attachments[0].size, 1234u);
  EXPECT_FALSE(message->attachments[1].name.has_value());

  // The 499 listed attachments without a name add nothing to the text, and the parts this message
  // lacks leave just their line breaks.
  const auto text = extract_outlook_message(path("m.msg"), UINT64_MAX);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "many\n\n\n\n\nshort.txt");
}

// The value_or("x") tells a refusal from an empty result. In the write-position case, control byte
// 02 means one literal and then a reference. The dictionary starts with 207 bytes filled, so after
// "a" the write position is 208, and 0D 00 points at offset 0x0D0 = 208; the "b" is not reached.
TEST(CompressedRtf, DecodesTheFormatsEdges) {
  EXPECT_FALSE(decompress_rtf("short").has_value());
  EXPECT_EQ(decompress_rtf(lzfu("", 100)).value_or("x"), "");
  // A first reference to the write position ends the decoding.
  EXPECT_EQ(decompress_rtf(lzfu(std::string("\x02" "a\x0D\x00" "b", 5), 100)).value_or("x"), "a");
  // "MELA" marks stored data, which is copied up to the raw size, here 3 of 6 bytes. Any other
  // magic, as in the next line, is refused.
  EXPECT_EQ(decompress_rtf(le(0, 4) + le(3, 4) + "MELA" + le(0, 4) + "abcdef").value_or("x"), "abc");
  EXPECT_FALSE(decompress_rtf(le(0, 4) + le(3, 4) + "ABCD" + le(0, 4) + "abc").has_value());
}

TEST(MessageTime, DatesFromTheFirstYearOn) {
  EXPECT_EQ(rfc2822_utc_time(0), "Mon, 1 Jan 1601 00:00:00 +0000");
  EXPECT_EQ(rfc2822_utc_time(filetime_of(1057056757)), "Tue, 1 Jul 2003 10:52:37 +0000");
}

}  // namespace
}  // namespace quendral

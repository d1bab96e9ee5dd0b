/*
 * Builds tracker modules byte by byte in strings and checks what tracker_module_facts_of reads
 * from them, or that it gives nothing for them. The buffers start as zeros, and put_le and replace
 * set only the fields a test is about, at their offsets in the format. Nothing is read from disk.
 * The MOD tests share mod_with, while the S3M and XM tests lay out their own headers, because
 * their offsets depend on each other.
 */
#include "core/pictures/tracker_module.h"

#include <gtest/gtest.h>

#include <string>

namespace quendral {
namespace {

// Lowest byte first: 0x1320 in two bytes becomes 0x20, 0x13. The string must already reach at +
// width, since indexing does not grow it.
void put_le(std::string& b, std::size_t at, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The signature takes bytes 1080 to 1083, so 1084 is the smallest size that holds it. It must be
// four bytes long, or the replace changes the size.
std::string mod_with(const std::string& signature, std::size_t size = 1084) {
  std::string b(size, '\0');
  b.replace(1080, 4, signature);
  return b;
}

TEST(TrackerModule, NamesThatAreModules) {
  for (const char* yes : {"song.MOD", "tune.It", "a/b.s3m", "x.xm"}) EXPECT_TRUE(is_tracker_module(yes)) << yes;
  for (const char* no : {".xm", "song.xm.bak", "mod", "x.mod\xff"}) EXPECT_FALSE(is_tracker_module(no)) << no;
}

TEST(TrackerModule, ModChannelsComeFromItsSignature) {
  struct Case {
    const char* signature;
    // No value means that the signature is unknown and no facts are expected; a 0, as for 0CHN, is
    // still a module.
    std::optional<std::uint64_t> channels;
  };
  for (const Case& c : {Case{"M.K.", 4}, Case{"FLT8", 8}, Case{"6CHN", 6}, Case{"16CH", 16}, Case{"32CN", 32},
                        Case{"TDZ3", 3}, Case{"0CHN", 0}, Case{"\x12\x34\x56\x78", std::nullopt}}) {
    const auto facts = tracker_module_facts_of(mod_with(c.signature));
    ASSERT_EQ(facts.has_value(), c.channels.has_value()) << c.signature;
    if (facts) {
      EXPECT_EQ(facts->channels, *c.channels) << c.signature;
    }
  }
  EXPECT_FALSE(tracker_module_facts_of(mod_with("M.K.").substr(0, 1083)));
}

TEST(TrackerModule, ModPatternsCountTheWholeOrderTable) {
  std::string b = mod_with("M.K.");
  // Orders 0 to 5 are in the table, but the length at 950 says that 3 are played. The pattern
  // count is the highest entry plus one, 5 + 1 = 6, taken past the played length.
  for (int i = 0; i < 6; ++i) b[952 + static_cast<std::size_t>(i)] = static_cast<char>(i);
  b[950] = 3;
  // The tab comes back as a space and the control byte at the end is dropped, which gives "kick
  // A".
  b.replace(20, 7, "kick\tA\x01");
  put_le(b, 42, 100, 2);
  auto facts = tracker_module_facts_of(b);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->patterns, 6u);
  EXPECT_EQ(facts->length, 3u);
  EXPECT_EQ(facts->samples, 1u);
  EXPECT_EQ(facts->sample_names, std::vector<std::string>{"kick A"});
  // The order table has 128 entries, so a length of 200 is brought down to 128.
  b[950] = static_cast<char>(200);
  EXPECT_EQ(tracker_module_facts_of(b)->length, 128u);
}

TEST(TrackerModule, TheWritingProgramOfS3mAndIt) {
  for (const auto& [word, text] : std::vector<std::pair<std::uint16_t, std::string>>{
           {0x1320, "Scream Tracker 3.20"}, {0x3216, "Impulse Tracker 2.16"}, {0x4050, "Schism Tracker"}, {0, ""}})
    EXPECT_EQ(tracker_version_text(word), text);
  // 64 bytes of header and 32 of channel settings, then two orders, one two-byte instrument
  // pointer and room for the instrument.
  std::string s3m(96 + 2 + 2 + 100, '\0');
  s3m.replace(0, 4, "Song");
  put_le(s3m, 32, 2, 2);  // orders
  put_le(s3m, 34, 1, 2);  // one instrument
  put_le(s3m, 36, 5, 2);
  put_le(s3m, 40, 0x1320, 2);
  s3m.replace(44, 4, "SCRM");
  // Channels 0 to 3 are in use and 255 marks the others as unused, hence 4 channels.
  for (std::size_t i = 0; i < 32; ++i) s3m[64 + i] = static_cast<char>(i < 4 ? i : 255);
  s3m[96] = 0;
  // 255 ends the order list and is not counted, so two orders give a length of 1.
  s3m[97] = static_cast<char>(255);
  // Pointers count in units of 16 bytes: 7 x 16 = 112.
  put_le(s3m, 98, 7, 2);  // the instrument at 112
  s3m.replace(112 + 48, 5, "snare");
  const auto facts = tracker_module_facts_of(s3m);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->format, "Scream Tracker 3 S3M");
  EXPECT_EQ(facts->made_with, "Scream Tracker 3.20");
  EXPECT_EQ(facts->channels, 4u);
  EXPECT_EQ(facts->length, 1u);
  EXPECT_EQ(facts->sample_names, std::vector<std::string>{"snare"});
  // An order list past the file's end is no module.
  put_le(s3m, 32, 1000, 2);
  EXPECT_FALSE(tracker_module_facts_of(s3m));
}

TEST(TrackerModule, AnXmInstrumentOfTwentySamplesReadsSixteenHeaders) {
  std::string xm(80, '\0');
  xm.replace(0, 17, "Extended Module: ");
  xm.replace(17, 4, "Tune");
  xm.replace(38, 11, "FastTracker");
  // The header size counts from its own offset: 60 + 20 = 80.
  put_le(xm, 60, 20, 4);  // the header ends at 80
  put_le(xm, 64, 3, 2);
  put_le(xm, 68, 8, 2);
  put_le(xm, 70, 1, 2);
  put_le(xm, 72, 1, 2);
  std::string pattern(9, '\0');
  put_le(pattern, 0, 9, 4);
  put_le(pattern, 7, 0, 2);
  xm += pattern;
  std::string instrument(29 + 4, '\0');
  put_le(instrument, 0, 33, 4);
  instrument.replace(4, 4, "lead");
  put_le(instrument, 27, 20, 2);
  put_le(instrument, 29, 40, 4);
  xm += instrument;
  for (int i = 0; i < 20; ++i) {
    std::string sample(40, '\0');
    // The sixteenth header has i = 15 and so the name "s5", the last one expected.
    sample.replace(18, 2, "s" + std::to_string(i % 10));
    xm += sample;
  }
  const auto facts = tracker_module_facts_of(xm);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->samples, 20u);
  ASSERT_EQ(facts->sample_names.size(), 17u);  // the instrument and 16 sample headers
  EXPECT_EQ(facts->sample_names.front(), "lead");
  EXPECT_EQ(facts->sample_names.back(), "s5");
  EXPECT_EQ(facts->title, "Tune");
  EXPECT_EQ(facts->channels, 8u);
  // A pattern section cut short is no module.
  EXPECT_FALSE(tracker_module_facts_of(xm.substr(0, 85)));
}

}  // namespace
}  // namespace quendral

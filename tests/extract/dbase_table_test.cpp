/*
 * Checks how dBASE and FoxPro tables are opened and turned into text: a line of field names, then
 * a line for each live record up to a size limit. The tests build tables with dbf_bytes, store
 * them in a scratch directory and compare what open_dbf and extract_dbase_text return. The
 * latter's second argument is the text that stands for a memo.
 */
#include "core/extract/dbase_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/extract/extractor_entries.h"
#include "tests/extract/scratch_dir.h"
#include "tests/support/dbf_bytes.h"

namespace quendral {
namespace {

using testing_dbf::dbf_bytes;
using testing_dbf::FieldSpec;
using testing_dbf::le_bytes;

class DbaseTableTest : public testing::ScratchDirTest {};

TEST_F(DbaseTableTest, ADbaseThreeTableIsReadRecordByRecord) {
  // 300 is 1 * 256 + 44, so the decimal byte holds 1 and the length byte 44. The padding spaces do
  // not reach the text.
  const std::string name300 = std::string("long ") + std::string(295, ' ');
  // Each record opens with a flag byte, a space if live and * if deleted, and its fields follow at
  // fixed widths without separators. A memo reference of 0 gives no memo text.
  const std::string table = dbf_bytes(
      0x03,
      {{"NAME", 'C', 300}, {"QTY", 'N', 5}, {"OK", 'L', 1}, {"DAY", 'D', 8}, {"NOTE", 'M', 10}},
      {" " + name300 + "   12" + "y" + "20240229" + std::string(9, ' ') + "0",
       "*" + std::string(300, 'x') + "    1" + "T" + "20240101" + std::string(10, ' '),
       " " + std::string("caf\xE9") + std::string(296, ' ') + "  3.5" + "?" + "2023x101" + std::string(8, ' ') + "12"},
      0x03);
  const std::string path = write("stock.dbf", table);
  std::optional<DbfTable> opened = open_dbf(path);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->updated, "2024-03-07");
  EXPECT_EQ(opened->code_page_name, "1252");
  EXPECT_EQ(opened->record_count, 3u);
  ASSERT_EQ(opened->fields.size(), 5u);
  EXPECT_EQ(opened->fields[0].length, 300u) << "a long character field takes its decimal byte as the high byte";
  // The deleted record is left out; windows-1252 makes "café"; an odd date
  // is decoded as text; "?" is no answer; a memo of digits is a reference.
  EXPECT_EQ(extract_dbase_text(path, "(memo)"),
            std::optional<std::string>("NAME QTY OK DAY NOTE\n"
                                       "long 12 \u2713 2024-02-29 \n"
                                       "caf\u00E9 3.5  2023x101 (memo)"));
}

TEST_F(DbaseTableTest, FoxProValuesAndLevelSevenDescriptors) {
  // Currency is a signed 64-bit count of ten-thousandths: 123400 reads as 12.3400 and -15 as
  // -0.0015.
  std::string currency = le_bytes(123400, 8);
  std::string negative = le_bytes(static_cast<std::uint64_t>(-15), 8);
  double half = 0.1;
  std::string dbl(8, '\0');
  std::memcpy(dbl.data(), &half, 8);
  // Julian day 2460000 is 2023-02-24; 45,296,789 ms is 12:34:56.
  const std::string stamp = le_bytes(2460000, 4) + le_bytes(45296789, 4);
  // Memo references are four binary bytes here: 0 is empty, 9 yields [m]. The 789 ms left over in
  // the time stamp are dropped, not rounded up.
  const std::string vfp = dbf_bytes(0x30, {{"PRICE", 'Y', 8}, {"WHEN", 'T', 8}, {"N", 'I', 4}, {"D", 'B', 8}, {"M", 'M', 4}},
                                    {" " + currency + stamp + le_bytes(static_cast<std::uint32_t>(-7), 4) + dbl +
                                         le_bytes(0, 4),
                                     " " + negative + stamp + le_bytes(0, 4) + dbl + le_bytes(9, 4)});
  EXPECT_EQ(extract_dbase_text(write("fox.dbf", vfp), "[m]"),
            std::optional<std::string>("PRICE WHEN N D M\n12.3400 2023-02-24 12:34:56 -7 0.1 \n"
                                       "-0.0015 2023-02-24 12:34:56 0 0.1 [m]"));

  // Level 7 descriptors have 32 bytes for the name, so this one fills its slot with no closing
  // zero.
  const std::string long_name(32, 'F');
  const std::string level7 = dbf_bytes(0x8C, {{long_name, 'C', 4}, {"X", 'N', 2}}, {" abcd42"});
  std::optional<DbfTable> opened = open_dbf(write("seven.dbf", level7));
  ASSERT_TRUE(opened.has_value());
  ASSERT_EQ(opened->fields.size(), 2u);
  EXPECT_EQ(opened->fields[0].name, long_name);
  EXPECT_EQ(extract_dbase_text(path("seven.dbf"), ""), std::optional<std::string>(long_name + " X\nabcd 42"));
}

TEST_F(DbaseTableTest, TheSideFileNamesTheEncodingWhenItIsALabel) {
  // In windows-1252 these are three characters. In UTF-8, D0 B4 is one letter, and E9 opens a
  // sequence that the space breaks, hence U+FFFD.
  const std::string table = dbf_bytes(0x03, {{"T", 'C', 4}}, {" \xD0\xB4\xE9 "}, 0x03);
  const std::string path = write("city.dbf", table);
  EXPECT_EQ(extract_dbase_text(path, ""), std::optional<std::string>("T\n\u00D0\u00B4\u00E9"));
  // The side file is found by the table's base name, so the reading above has to come before this
  // write.
  write("city.cpg", "UTF-8\n");
  std::optional<DbfTable> utf8 = open_dbf(path);
  ASSERT_TRUE(utf8.has_value());
  EXPECT_EQ(utf8->code_page_name, "UTF-8");
  EXPECT_EQ(extract_dbase_text(path, ""), std::optional<std::string>("T\n\u0434\uFFFD"));
  write("city.cpg", "1252");
  EXPECT_EQ(open_dbf(path)->code_page_name, "1252") << "a bare number is no label: the driver byte decides";

  // Driver byte 0x01 selects code page 437; 0x9B tells it from 850, where that byte is not the
  // cent sign.
  const std::string dos = dbf_bytes(0x03, {{"T", 'C', 2}}, {" \x81\x9B"}, 0x01);
  EXPECT_EQ(extract_dbase_text(write("dos.dbf", dos), ""), std::optional<std::string>("T\n\u00FC\u00A2"));
  const std::string name = dbf_bytes(0x03, {{"N\xE9", 'C', 1}}, {" a"}, 0x03);
  EXPECT_EQ(open_dbf(write("name.dbf", name))->fields[0].name, "N\uFFFD") << "names are never decoded by the code page";
}

TEST_F(DbaseTableTest, FilesThatAreNoTablesAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<FieldSpec> one{{"A", 'C', 3}};
  // The numbers after the records are the driver byte, month, day and record length. Field A takes
  // 3 bytes and the flag 1, so a length of 3 is too short.
  const std::vector<Case> cases{
      {"an unknown version", dbf_bytes(0x07, one, {" abc"})},
      {"month 0", dbf_bytes(0x03, one, {" abc"}, 0, 0, 7)},
      {"month 13", dbf_bytes(0x03, one, {" abc"}, 0, 13, 7)},
      {"day 0", dbf_bytes(0x03, one, {" abc"}, 0, 3, 0)},
      {"day 32", dbf_bytes(0x03, one, {" abc"}, 0, 3, 32)},
      {"no room for the deletion flag", dbf_bytes(0x03, one, {"abc"}, 0, 3, 7, 3)},
      {"a short header", dbf_bytes(0x03, one, {}).substr(0, 20)},
      {"nothing", ""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(open_dbf(write("bad.dbf", c.bytes)).has_value()) << c.what;
    EXPECT_FALSE(extract_dbase_table(path("bad.dbf"), UINT64_MAX).has_value()) << c.what;
  }
  // More records promised than the file holds: those that are there.
  std::string cut = dbf_bytes(0x03, one, {" abc", " def"});
  // The cut reaches into the second record, which is then left out whole.
  cut.resize(cut.size() - 2);
  EXPECT_EQ(extract_dbase_text(write("cut.dbf", cut), ""), std::optional<std::string>("A\nabc"));
}

TEST_F(DbaseTableTest, TheTextStopsAfterTheRecordThatReachesFourMebibytes) {
  // Each record adds 1,001 characters with its line break. After the heading, 4,190 records make
  // 4,194,191, still under the limit; the next brings 4,195,192 and is the last, so some of the
  // 5,000 stay out.
  std::vector<std::string> records(5000, " " + std::string(1000, 'z'));
  const std::string big = dbf_bytes(0x03, {{"Z", 'C', 1000}}, records);
  const std::optional<std::string> text = extract_dbase_text(write("big.dbf", big), "");
  ASSERT_TRUE(text.has_value());
  EXPECT_GE(text->size(), 4194304u);
  EXPECT_LT(text->size(), 4194304u + 1002u);
  EXPECT_EQ(text->back(), 'z') << "never cut inside a record";
}

}  // namespace
}  // namespace quendral

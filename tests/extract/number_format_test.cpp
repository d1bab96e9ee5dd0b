#include "core/extract/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/extract/cell_text.h"

namespace quendral {
namespace {

TEST(NumberFormatTest, ClassifiesFormatCodes) {
  struct Case {
    const char* code;
    FormatKind kind;
  };
  const Case cases[] = {
      {"0.00%", FormatKind::percent},      {"yyyy-mm-dd", FormatKind::date},    {"mm:ss", FormatKind::date},
      {"[h]:mm:ss", FormatKind::duration}, {"[MM]:ss", FormatKind::duration}, {"[Red]0.00", FormatKind::number},
      {"#,##0", FormatKind::number},       {"General", FormatKind::number},   {"[]0", FormatKind::number},
      {"", FormatKind::number},            {"\"days\" 0", FormatKind::number}, {"d/m/yyyy h:mm", FormatKind::date},
      {"0.00E+00", FormatKind::number},    {"[$-409]mmmm d", FormatKind::date}, {"\\h0", FormatKind::number},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_number_format(0, c.code), c.kind) << c.code;
  // Without a code the id decides.
  EXPECT_EQ(classify_number_format(14, std::nullopt), FormatKind::date);
  EXPECT_EQ(classify_number_format(10, std::nullopt), FormatKind::percent);
  EXPECT_EQ(classify_number_format(46, std::nullopt), FormatKind::date);
  EXPECT_EQ(classify_number_format(49, std::nullopt), FormatKind::number);
  // A custom format of a built-in id replaces it.
  CustomFormats custom;
  custom.add(14, classify_number_format(14, "0.0"));
  EXPECT_EQ(build_xf_kinds(custom, {14, 9, 0}),
            (std::vector<FormatKind>{FormatKind::number, FormatKind::percent, FormatKind::number}));
}

TEST(NumberFormatTest, WritesNumbersAsTheirCellsShow) {
  CellFormats f;
  f.xf_kinds = {FormatKind::number, FormatKind::percent, FormatKind::date, FormatKind::duration};
  struct Case {
    std::uint64_t xf;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {2, 45000.5, "2023-03-15 12:00:00"}, {2, 1, "1900-01-01"}, {2, 59, "1900-02-28"}, {2, 60, "1900-02-28"},
      {2, 61, "1900-03-01"},               {2, 0.25, "06:00:00"}, {2, 0, "00:00:00"},   {2, -1, "-1"},
      {2, 3000000, "3000000"},             {3, 1.5, "36:00:00"},  {3, 1.0417, "25:00:03"}, {3, -0.5, "-12:00:00"},
      {3, 2e9, "2000000000"},              {1, 0.125, "12.5%"},   {0, 0.1 + 0.2, "0.3"},  {7, 2.5, "2.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_cell_number(f, c.xf, c.value), c.text) << c.value;
  f.date1904 = true;
  EXPECT_EQ(format_cell_number(f, 2, 1), "1904-01-02");
  EXPECT_EQ(format_cell_number(f, 2, 0), "00:00:00");
}

TEST(NumberFormatTest, WritesTheShortestFifteenDigitForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1e18 + 7, "1e18"},   {0.00000000012, "1.2e-10"}, {100, "100"},        {2.5, "2.5"},
      {123.456789012345678, "123.456789012346"},        {1e15, "1e15"},      {999999999999999, "999999999999999"},
      {0.000000005, "0.000000005"},                     {-7.25, "-7.25"},    {1.5e-10, "1.5e-10"},
      {123456789012345678.0, "1.23456789012346e17"},    {-0.0, "0"},         {0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
  EXPECT_EQ(number_text(std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(number_text(-std::numeric_limits<double>::infinity()), "");
}

TEST(CellTextTest, JoinsCellsWithTabsAndKeepsRowsOnOneLine) {
  TextSink sink;
  push_cell_text(sink, "a\tb\nc");
  push_cell_text(sink, "");
  push_cell_text(sink, "\x01\x7f\xc2\x85");
  text_sink_end_line(sink);
  push_cell_text(sink, "next");
  EXPECT_EQ(sink.text, "a b c\t   \nnext");

  TextSink full;
  full.text.assign(DOCUMENT_TEXT_CAP - 1, 'x');
  full.last_char = U'x';
  push_cell_text(full, "\u00e9t\u00e9");  // its first character takes two bytes: nothing fits
  EXPECT_EQ(full.text.size(), DOCUMENT_TEXT_CAP - 1);
  push_cell_text(full, "ab");
  EXPECT_EQ(full.text.substr(full.text.size() - 2), "\ta");
}

}  // namespace
}  // namespace quendral

/*
 * Tests how spreadsheet numbers become text. classify_number_format and build_xf_kinds turn format
 * codes and ids into a kind per XF, and format_cell_number writes a value by that kind, with
 * number_text for plain numbers. A faster route makes the text straight from a decimal's digits
 * and may refuse; it is compared with the route through double. Random tests use fixed seeds, so a
 * failure comes back on the next run. The last test covers how cell texts are joined into rows.
 */
#include "core/extract/number_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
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
  // Letters count only as live format characters. Quoted text, an escaped letter and brackets such
  // as [Red] or [$-409] say nothing about dates, although they contain d, y or h. Hours or minutes
  // in brackets are elapsed time, which makes a duration.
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
  // By its id alone 46 is a date, while the code [h]:mm:ss above is a duration.
  EXPECT_EQ(classify_number_format(46, std::nullopt), FormatKind::date);
  EXPECT_EQ(classify_number_format(49, std::nullopt), FormatKind::number);
  // A custom format of a built-in id replaces it.
  CustomFormats custom;
  custom.add(14, classify_number_format(14, "0.0"));
  // The result follows the order of the XF list: 14 takes its custom kind, and 9 and 0 fall back
  // to their ids.
  EXPECT_EQ(build_xf_kinds(custom, {14, 9, 0}),
            (std::vector<FormatKind>{FormatKind::number, FormatKind::percent, FormatKind::number}));
}

TEST(NumberFormatTest, WritesNumbersAsTheirCellsShow) {
  CellFormats f;
  // The index is the XF number used in the cases; XF 7 lies past the end and is written as a plain
  // number.
  f.xf_kinds = {FormatKind::number, FormatKind::percent, FormatKind::date, FormatKind::duration};
  struct Case {
    std::uint64_t xf;
    double value;
    const char* text;
  };
  // Serial 60 is the 29 February 1900 that spreadsheets count but that never was, and it shows as
  // the 28th like 59. Up to 59 days count from 1899-12-31, from 60 on from 1899-12-30. Values
  // below 1 show only a time, and values out of range show the plain number. 1.0417 days are
  // 90002.88 seconds, rounded to 25:00:03.
  const Case cases[] = {
      {2, 45000.5, "2023-03-15 12:00:00"}, {2, 1, "1900-01-01"}, {2, 59, "1900-02-28"}, {2, 60, "1900-02-28"},
      {2, 61, "1900-03-01"},               {2, 0.25, "06:00:00"}, {2, 0, "00:00:00"},   {2, -1, "-1"},
      {2, 3000000, "3000000"},             {3, 1.5, "36:00:00"},  {3, 1.0417, "25:00:03"}, {3, -0.5, "-12:00:00"},
      {3, 2e9, "2000000000"},              {1, 0.125, "12.5%"},   {0, 0.1 + 0.2, "0.3"},  {7, 2.5, "2.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_cell_number(f, c.xf, c.value), c.text) << c.value;
  f.date1904 = true;
  // In the 1904 system day 0 is 1 January 1904, so 1 is the 2nd; 0 itself still shows only a time.
  EXPECT_EQ(format_cell_number(f, 2, 1), "1904-01-02");
  EXPECT_EQ(format_cell_number(f, 2, 0), "00:00:00");
}

TEST(NumberFormatTest, WritesTheShortestFifteenDigitForm) {
  struct Case {
    double value;
    const char* text;
  };
  // Exponents start at 1e15 and below 1e-9, judged after rounding: 999999999999999.9 rounds up to
  // 1e15 and so takes the exponent form. Negative zero loses its sign.
  const Case cases[] = {
      {1e18 + 7, "1e18"},   {0.00000000012, "1.2e-10"}, {100, "100"},        {2.5, "2.5"},
      {123.456789012345678, "123.456789012346"},        {1e15, "1e15"},      {999999999999999, "999999999999999"},
      {0.000000005, "0.000000005"},                     {-7.25, "-7.25"},    {1.5e-10, "1.5e-10"},
      {123456789012345678.0, "1.23456789012346e17"},    {-0.0, "0"},         {0, "0"},
      {999999999999999.9, "1e15"},                      {1e-9, "0.000000001"}, {-1.5e-10, "-1.5e-10"},
      {0.1 + 0.7, "0.8"},                               {1234.5, "1234.5"},  {12345678901234.5, "12345678901234.5"},
      {-123456.78901234567, "-123456.789012346"},       {0.000123, "0.000123"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
  // Values that are not finite write nothing.
  EXPECT_EQ(number_text(std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(number_text(-std::numeric_limits<double>::infinity()), "");
}

// Rounding to 15 digits the plain way: print them, read them back, and
// write the shortest form of what was read.
std::string reference_number_text(double x) {
  char buf[64];
  // One digit before the point and 14 after it make 15.
  std::snprintf(buf, sizeof buf, "%.14e", x);
  const double r = std::strtod(buf, nullptr);
  // Also catches negative zero, which to_chars would write as "-0".
  if (r == 0) return "0";
  const double m = std::fabs(r);
  // The bounds are tested on the rounded value, as rounding can carry a number up to 1e15.
  const auto w = std::to_chars(buf, buf + sizeof buf, r, (m < 1e-9 || m >= 1e15) ? std::chars_format::scientific
                                                                                   : std::chars_format::fixed);
  std::string s(buf, w.ptr);
  const std::size_t e = s.find('e');
  if (e != std::string::npos) {
    // to_chars writes a sign in every exponent, so "1e+15" has to become "1e15"; a minus is put
    // back.
    std::string exponent = s.substr(e + 1);
    const bool negative = exponent[0] == '-';
    exponent.erase(0, 1);
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    s = s.substr(0, e + 1) + (negative ? "-" : "") + exponent;
  }
  return s;
}

TEST(NumberFormatTest, RoundsLikeTheTextRoundTrip) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    double x = 0;
    switch (i % 4) {
      case 0: x = std::uniform_real_distribution<double>(-1e6, 1e6)(random); break;
      case 1: x = std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(random), static_cast<int>(random() % 200) - 100); break;
      case 2: {  // doubles right beside a 15-digit midpoint
        // A 15-digit whole number plus 0.5 is exact in a double, so nextafter lands one step to
        // either side of the midpoint. Scaling by a power of ten then spreads such values over
        // many magnitudes.
        const double base = std::uniform_int_distribution<std::int64_t>(100000000000000, 999999999999999)(random) + 0.5;
        x = std::nextafter(base, (random() & 1) != 0 ? 1e300 : -1e300) * std::pow(10.0, static_cast<int>(random() % 30) - 20);
        break;
      }
      default: {
        // Any bit pattern at all, which brings in subnormals and extreme exponents; infinities and
        // NaN are passed over.
        std::uint64_t bits = random();
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x)) continue;
      }
    }
    ASSERT_EQ(number_text(x), reference_number_text(x)) << std::hexfloat << x;
  }
}

// A plain decimal's text, made from its digits, is the text of the double
// it reads as: for the texts a workbook writes (the shortest form, 15 to 17
// significant digits, trailing zeros) and for texts beside a midpoint of the
// rounding, where the digits alone may not tell and the answer is no.
TEST(NumberFormatTest, WritesPlainDecimalsAsTheDoubleTheyReadAs) {
  std::mt19937_64 random(11);
  CellFormats formats;
  formats.xf_kinds = {FormatKind::number, FormatKind::percent};
  std::size_t taken = 0;
  std::size_t tried = 0;
  // Runs one text through both routes, as a number and as a percent. The "x" already in out shows
  // that a success only appends and a refusal leaves the string untouched. A refusal is allowed,
  // so it is merely counted.
  const auto check = [&](const std::string& text) {
    const double value = std::strtod(text.c_str(), nullptr);
    for (std::uint64_t xf : {0, 1}) {
      ++tried;
      std::string out = "x";
      if (!(xf == 0 ? append_decimal_number_text(out, text) : append_decimal_percent_text(out, text))) {
        EXPECT_EQ(out, "x") << text;
        continue;
      }
      ++taken;
      // A failure here leaves only this lambda, and the test goes on with the next text.
      ASSERT_EQ(out, "x" + format_cell_number(formats, xf, value)) << text << (xf == 0 ? "" : " as a percent");
    }
  };
  char buf[400];
  for (int i = 0; i < 100000; ++i) {
    const double x = i % 2 == 0 ? std::uniform_real_distribution<double>(-1e6, 1e6)(random)
                                : std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random),
                                             static_cast<int>(random() % 120) - 60);
    const auto shortest = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    check(std::string(buf, shortest.ptr));
    // The power of ten of the first digit: 1234.5 gives 3, so 15 digits need 15 - 1 - 3 = 11
    // decimal places. Large values would need a negative count, which is held at 0.
    const int magnitude = x == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(x))));
    for (int digits : {15, 16, 17}) {
      std::snprintf(buf, sizeof buf, "%.*f", std::max(0, digits - 1 - magnitude), x);
      check(buf);
    }
    // Fifteen digits, then a tail of one or two right beside its midpoint.
    const std::int64_t head = std::uniform_int_distribution<std::int64_t>(100000000000000, 999999999999999)(random);
    const bool two = (random() & 1) != 0;
    // Two digits run from 47 to 53 around the midpoint 50, a single digit from 4 to 6 around 5.
    const int tail = two ? 50 + static_cast<int>(random() % 7) - 3 : 4 + static_cast<int>(random() % 3);
    std::string text = std::to_string(head) + std::to_string(tail);
    // The number of digits after the point. 0 leaves a bare point at the end, and the full length
    // needs a "0." in front.
    const std::size_t point = random() % (text.size() + 1);
    text.insert(text.size() - point, point == text.size() ? "0." : ".");
    check(text);
  }
  // Without this bound, a function that always refused would pass every check above.
  EXPECT_GT(taken, tried / 2);  // the digits tell for most texts

  struct Case {
    const char* text;
    const char* shown;  // nullptr: not a plain decimal
  };
  // Leading zeros do not matter, and a point may lack digits on one side but not on both.
  // Seventeen nines are still taken, while a text with 18 significant digits is refused.
  const Case cases[] = {
      {"0", "0"},          {"-0.000", "0"},      {"007.50", "7.5"},        {".5", "0.5"},
      {"5.", "5"},         {"-12", "-12"},       {"1000000000000000", "1e15"},
      {"0.000000001", "0.000000001"},            {"0.00000000012", "1.2e-10"},
      {"99999999999999999", "1e17"},             {"123456789012345678", nullptr},
      {"", nullptr},       {"-", nullptr},       {".", nullptr},           {"1.2.3", nullptr},
      {"1e5", nullptr},    {"+1", nullptr},      {" 1", nullptr},          {"1,5", nullptr},
      {"inf", nullptr},    {"--1", nullptr},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(append_decimal_number_text(out, c.text), c.shown != nullptr) << c.text;
    if (c.shown != nullptr) {
      EXPECT_EQ(out, c.shown) << c.text;
    }
  }
  std::string percent;
  EXPECT_TRUE(append_decimal_percent_text(percent, "0.07"));  // 0.07 * 100 is 7.000000000000001
  EXPECT_EQ(percent, "7%");
  // Past the normal doubles the digits are not trusted.
  std::string out;
  // This is 1e-321, a subnormal with few bits left; the one below is 1e320, more than a double can
  // hold.
  EXPECT_FALSE(append_decimal_number_text(out, "0." + std::string(320, '0') + "1"));
  EXPECT_FALSE(append_decimal_number_text(out, "1" + std::string(320, '0')));
}

TEST(CellTextTest, JoinsCellsWithTabsAndKeepsRowsOnOneLine) {
  TextSink sink;
  push_cell_text(sink, "a\tb\nc");
  // An empty cell writes nothing, not even a tab, which is why the expected line has one tab for
  // three calls.
  push_cell_text(sink, "");
  // Each control becomes one space, including U+0085, which takes two bytes.
  push_cell_text(sink, "\x01\x7f\xc2\x85");
  text_sink_end_line(sink);
  push_cell_text(sink, "next");
  // Controls past the first eight bytes; U+00A0 is no control.
  push_cell_text(sink, "past eight\x1f bytes\xc2\x9f, \xc2\xa0kept\x7f");
  EXPECT_EQ(sink.text, "a b c\t   \nnext\tpast eight  bytes , \xc2\xa0kept ");

  TextSink full;
  full.text.assign(DOCUMENT_TEXT_CAP - 1, 'x');
  // The text was filled directly, so last_char must be set by hand to match it.
  full.last_char = U'x';
  push_cell_text(full, "\u00e9t\u00e9");  // its first character takes two bytes: nothing fits
  EXPECT_EQ(full.text.size(), DOCUMENT_TEXT_CAP - 1);
  push_cell_text(full, "ab");
  // The tab and "a" bring the text to DOCUMENT_TEXT_CAP + 1. Above, a tab and a two-byte letter
  // would have gone past that, and the tab was not left behind alone.
  EXPECT_EQ(full.text.substr(full.text.size() - 2), "\ta");
}

}  // namespace
}  // namespace quendral

#include "core/helper/json_value.h"

#include <gtest/gtest.h>

#include <string>

namespace quendral::helper {
namespace {

using Kind = JsonValue::Kind;

TEST(JsonLine, FramingAroundTheValue) {
  struct Case {
    std::string line;
    bool ok;
  };
  const Case cases[] = {
      {"{}", true},
      {" \t\r\n{} \t\r\n", true},  // white space before and after
      {"{}\n", true},
      {"{} x", false},    // anything else after the value
      {"{}{}", false},    // a second object
      {"\n", false},      // nothing but the line end
      {"", false},
      {"\xEF\xBB\xBF{}", false},  // a byte-order mark is no white space
      {std::string("{}\0{", 4), false},  // the lexer would stop at the zero byte
      {std::string("{}\0", 3), false},
      {"{\"a\":1,}", false},
      {"{\"a\" 1}", false},
      {"{\"a\":\"\x80\"}", false},          // not UTF-8
      {"{\"a\":\"\\ud800\"}", false},       // a lone surrogate
      {"{\"a\":\"x\ty\"}", false},          // a raw control character
      {"{\"a\":\"\\ud83d\\ude00\"}", true},  // a pair is one character
      {"{\"a\":1e400}", false},              // beyond a 64-bit float
      {"/* c */{}", false},                  // no comments
  };
  for (const Case& c : cases) EXPECT_EQ(parse_json_line(c.line).ok(), c.ok) << c.line;
}

TEST(JsonLine, NestingIsLimitedTo128Levels) {
  auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_TRUE(parse_json_line(nested(128)).ok());
  auto deep = parse_json_line(nested(129));
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(deep.error().debug_text().find("recursion limit"), std::string::npos);
  // A megabyte of brackets from any local process is refused, not a crash.
  EXPECT_FALSE(parse_json_line(std::string(1 << 20, '[')).ok());
  EXPECT_FALSE(parse_json_line("{\"op\":\"status\",\"x\":" + std::string(1 << 20, '{')).ok());
}

TEST(JsonLine, KeepsMembersInLineOrderWithRepeats) {
  auto v = parse_json_line(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(v->kind, Kind::object);
  ASSERT_EQ(v->members.size(), 3u);
  EXPECT_EQ(v->members[0].name, "b");
  EXPECT_EQ(v->members[1].name, "a");
  EXPECT_EQ(v->members[2].name, "b");
  EXPECT_EQ(v->members[2].value.unsigned_value, 3u);
}

TEST(JsonLine, ClassesNumbersLikeTheLexer) {
  auto v = parse_json_line(R"([18446744073709551615,18446744073709551616,-1,-9223372036854775808,2.0,1e3,0.8])");
  ASSERT_TRUE(v.ok());
  const auto& e = v->elements;
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0].kind, Kind::unsigned_integer);
  EXPECT_EQ(e[0].unsigned_value, 18446744073709551615u);
  EXPECT_EQ(e[1].kind, Kind::floating);  // one above: no longer an integer
  EXPECT_EQ(e[2].kind, Kind::negative_integer);
  EXPECT_EQ(e[2].negative_value, -1);
  EXPECT_EQ(e[3].kind, Kind::negative_integer);
  EXPECT_EQ(e[4].kind, Kind::floating);
  EXPECT_EQ(e[4].text, "2.0");
  EXPECT_EQ(e[5].kind, Kind::floating);
  EXPECT_EQ(e[5].text, "1e3");
  EXPECT_EQ(e[6].text, "0.8");  // an f32 is read from this text
}

}  // namespace
}  // namespace quendral::helper

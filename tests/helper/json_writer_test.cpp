/*
 * Pins the exact bytes JsonWriter appends to the caller's string: escapes, number forms, commas
 * and the refusal of a path. The text is compared straight after the last call, as the writer
 * needs no finishing step.
 */
#include "core/helper/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quendral::helper {
namespace {

std::string written_string(std::string_view text) {
  std::string out;
  JsonWriter(out).string(text);
  return out;
}

TEST(JsonWriter, EscapesOnlyWhatJsonNeeds) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"one\ntwo \"three\" four", R"("one\ntwo \"three\" four")"},  // plain runs between escapes
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x02\x1f", 4), R"("\u0000\u0001\u0002\u001f")"},
      {"\x7f/é…", "\"\x7f/é…\""},  // DEL, the solidus and non-ASCII go out as they are
      {"a\xff", "\"a\xEF\xBF\xBD\""},  // a broken sequence becomes U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(written_string(c.text), c.json) << c.json;
}

TEST(JsonWriter, NumbersInShortestForm) {
  std::string out;
  JsonWriter w(out);
  w.begin_array();
  w.number(0);
  w.number(std::numeric_limits<std::uint64_t>::max());
  // Widened to a double, 0.8f would print as 0.800000011920929; the shortest digits that give the
  // same float back are 0.8.
  w.f32(0.8f);
  w.f32(3.0f);
  w.f64(0.1);
  // JSON has no NaN or infinity, so both become null.
  w.f32(std::nanf(""));
  w.f64(std::numeric_limits<double>::infinity());
  w.end_array();
  EXPECT_EQ(out, "[0,18446744073709551615,0.8,3,0.1,null,null]");
}

TEST(JsonWriter, CommasAndNesting) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("a");
  w.begin_array();
  // Closing this inner array must bring back the outer one's state: the null after it needs a
  // comma.
  w.begin_array();
  w.end_array();
  w.null();
  w.end_array();
  w.key("b");
  w.begin_object();
  w.end_object();
  w.key("c");
  w.boolean(false);
  w.end_object();
  EXPECT_EQ(out, R"({"a":[[],null],"b":{},"c":false})");
}

TEST(JsonWriter, RefusesAPathThatIsNotUtf8) {
  std::string out;
  JsonWriter w(out);
  w.begin_array();
  ASSERT_TRUE(w.path("/tmp/é").ok());
  auto bad = w.path(std::filesystem::path("/tmp/\xff"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().msg().key, "helper.path_not_utf8");
  // Even the comma due before a second element is absent, so a refused path leaves the text as it
  // was.
  EXPECT_EQ(out, "[\"/tmp/é\"");  // nothing of the bad path
}

}  // namespace
}  // namespace quendral::helper

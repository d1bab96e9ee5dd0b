#include "core/base/short_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quendral {
namespace {

using namespace std::string_literals;

// Names on both sides of the inline limit, with bytes a C string or a
// UTF-8 text would trip over.
const std::vector<std::string>& sample_names() {
  static const std::vector<std::string> names = {
      ""s,
      "a"s,
      "seven.x"s,                        // exactly fills a TinyText
      "e\xcc\x81\xcc\xa3xy"s,             // a letter with two marks (5 bytes) and two letters: fills one too
      "eight.xy"s,                       // the first one a TinyText keeps on the heap
      "sixteen_bytes.xy"s,               // between the two limits
      "twenty_bytes_long.ab"s,           // exactly fills an EntryName
      "twenty-one_bytes.abcd"s,          // the first one an EntryName keeps on the heap
      std::string(300, 'n'),             // long
      "a\0b"s,                           // NUL inside, inline
      "nul\0inside_a_long_name.txt"s,    // NUL inside, on the heap
      "\xff\xfe\x80"s,                   // not UTF-8, inline
      "\xc3\x28 bad utf-8 \xe2\x82 long"s,  // not UTF-8, on the heap
  };
  return names;
}

template <class Text>
bool lies_in(const Text& name) {
  auto* p = reinterpret_cast<const unsigned char*>(name.data());
  auto* self = reinterpret_cast<const unsigned char*>(&name);
  return p >= self && p < self + sizeof name;
}

template <class Text>
void expect_holds(const Text& name, const std::string& text) {
  EXPECT_EQ(name.size(), text.size());
  EXPECT_EQ(name.empty(), text.empty());
  EXPECT_EQ(std::string_view(name), text);
  EXPECT_EQ(name.str(), text);
  EXPECT_EQ(name.data()[text.size()], '\0') << "the bytes are followed by a NUL";
  EXPECT_EQ(lies_in(name), text.size() <= Text::inline_capacity);
}

// Both sizes the program uses: the screen cell's and the listing row's.
template <class Text>
class ShortTexts : public ::testing::Test {};
using Sizes = ::testing::Types<TinyText, EntryName>;
TYPED_TEST_SUITE(ShortTexts, Sizes);

TYPED_TEST(ShortTexts, KeepsEveryByteOfTheName) {
  using Text = TypeParam;
  for (const std::string& text : sample_names()) {
    SCOPED_TRACE(::testing::PrintToString(text));
    expect_holds(Text(text), text);
    expect_holds(Text(std::string_view(text)), text);
    if (text.find('\0') == std::string::npos) expect_holds(Text(text.c_str()), text);

    std::ostringstream printed;
    printed << Text(text);
    EXPECT_EQ(printed.str(), text);
    EXPECT_EQ(std::hash<Text>{}(Text(text)), std::hash<std::string_view>{}(text));
  }
  expect_holds(Text(), "");
  // Between the sizes, a text stays whole wherever it is kept.
  for (const std::string& text : sample_names()) {
    expect_holds(TinyText(EntryName(text)), text);
    expect_holds(EntryName(TinyText(text)), text);
  }
}

TYPED_TEST(ShortTexts, CopiesAndMovesAreIndependentOfTheOriginal) {
  using Text = TypeParam;
  for (const std::string& text : sample_names()) {
    SCOPED_TRACE(::testing::PrintToString(text));
    Text original(text);

    Text copy(original);
    expect_holds(copy, text);
    if (text.size() > Text::inline_capacity) {
      EXPECT_NE(copy.data(), original.data());
    }

    Text moved(std::move(copy));
    expect_holds(moved, text);
    expect_holds(copy, "");  // NOLINT: a moved-from name is empty

    // Assignment over names of every kind, both ways across the limit.
    for (const std::string& other : sample_names()) {
      Text target(other);
      target = original;
      expect_holds(target, text);
      Text source(other);
      target = std::move(source);
      expect_holds(target, other);
      expect_holds(source, "");  // NOLINT
    }

    Text& self = original;
    original = self;
    expect_holds(original, text);
    original = std::move(self);
    expect_holds(original, text);

    // The original is untouched by whatever happened to its copies.
    EXPECT_EQ(std::string_view(original), text);
  }
}

TYPED_TEST(ShortTexts, OrdersAndComparesLikeItsBytes) {
  using Text = TypeParam;
  const std::vector<std::string>& texts = sample_names();
  for (const std::string& a : texts)
    for (const std::string& b : texts) {
      SCOPED_TRACE(::testing::PrintToString(a) + " vs " + ::testing::PrintToString(b));
      const Text na(a), nb(b);
      EXPECT_EQ(na == nb, a == b);
      EXPECT_EQ(na <=> nb, a <=> b);
      EXPECT_EQ(na < nb, a < b);
      // Against plain texts, on either side.
      EXPECT_EQ(na == b, a == b);
      EXPECT_EQ(b == na, a == b);
      EXPECT_EQ(na == std::string_view(b), a == b);
      EXPECT_EQ(na < b, a < b);
      EXPECT_EQ(b < na, b < a);
    }
  EXPECT_EQ(Text(".."), "..");
  EXPECT_NE(Text("..."), "..");

  std::vector<Text> sorted(texts.rbegin(), texts.rend());
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> expected = texts;
  std::sort(expected.begin(), expected.end());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sorted[i], expected[i]);

  std::unordered_set<Text> set(texts.begin(), texts.end());
  EXPECT_EQ(set.size(), texts.size());
  EXPECT_TRUE(set.contains(Text("sixteen_bytes.xy")));
}

}  // namespace
}  // namespace quendral

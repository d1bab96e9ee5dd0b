#include "core/fs/entry_name.h"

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
      "fifteen_bytes.x"s,                // exactly fills the record
      "sixteen_bytes.xy"s,               // the first one kept on the heap
      std::string(300, 'n'),             // long
      "a\0b"s,                           // NUL inside, inline
      "nul\0inside_a_long_name.txt"s,    // NUL inside, on the heap
      "\xff\xfe\x80"s,                   // not UTF-8, inline
      "\xc3\x28 bad utf-8 \xe2\x82 long"s,  // not UTF-8, on the heap
  };
  return names;
}

bool lies_in(const EntryName& name) {
  auto* p = reinterpret_cast<const unsigned char*>(name.data());
  auto* self = reinterpret_cast<const unsigned char*>(&name);
  return p >= self && p < self + sizeof name;
}

void expect_holds(const EntryName& name, const std::string& text) {
  EXPECT_EQ(name.size(), text.size());
  EXPECT_EQ(name.empty(), text.empty());
  EXPECT_EQ(std::string_view(name), text);
  EXPECT_EQ(name.str(), text);
  EXPECT_EQ(name.data()[text.size()], '\0') << "the bytes are followed by a NUL";
  EXPECT_EQ(lies_in(name), text.size() <= EntryName::inline_capacity);
}

TEST(EntryName, KeepsEveryByteOfTheName) {
  for (const std::string& text : sample_names()) {
    SCOPED_TRACE(::testing::PrintToString(text));
    expect_holds(EntryName(text), text);
    expect_holds(EntryName(std::string_view(text)), text);
    if (text.find('\0') == std::string::npos) expect_holds(EntryName(text.c_str()), text);

    std::ostringstream printed;
    printed << EntryName(text);
    EXPECT_EQ(printed.str(), text);
    EXPECT_EQ(std::hash<EntryName>{}(EntryName(text)), std::hash<std::string_view>{}(text));
  }
  expect_holds(EntryName(), "");
}

TEST(EntryName, CopiesAndMovesAreIndependentOfTheOriginal) {
  for (const std::string& text : sample_names()) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EntryName original(text);

    EntryName copy(original);
    expect_holds(copy, text);
    if (text.size() > EntryName::inline_capacity) {
      EXPECT_NE(copy.data(), original.data());
    }

    EntryName moved(std::move(copy));
    expect_holds(moved, text);
    expect_holds(copy, "");  // NOLINT: a moved-from name is empty

    // Assignment over names of every kind, both ways across the limit.
    for (const std::string& other : sample_names()) {
      EntryName target(other);
      target = original;
      expect_holds(target, text);
      EntryName source(other);
      target = std::move(source);
      expect_holds(target, other);
      expect_holds(source, "");  // NOLINT
    }

    EntryName& self = original;
    original = self;
    expect_holds(original, text);
    original = std::move(self);
    expect_holds(original, text);

    // The original is untouched by whatever happened to its copies.
    EXPECT_EQ(std::string_view(original), text);
  }
}

TEST(EntryName, OrdersAndComparesLikeItsBytes) {
  const std::vector<std::string>& texts = sample_names();
  for (const std::string& a : texts)
    for (const std::string& b : texts) {
      SCOPED_TRACE(::testing::PrintToString(a) + " vs " + ::testing::PrintToString(b));
      const EntryName na(a), nb(b);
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
  EXPECT_EQ(EntryName(".."), "..");
  EXPECT_NE(EntryName("..."), "..");

  std::vector<EntryName> sorted(texts.rbegin(), texts.rend());
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> expected = texts;
  std::sort(expected.begin(), expected.end());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sorted[i], expected[i]);

  std::unordered_set<EntryName> set(texts.begin(), texts.end());
  EXPECT_EQ(set.size(), texts.size());
  EXPECT_TRUE(set.contains(EntryName("sixteen_bytes.xy")));
}

}  // namespace
}  // namespace quendral

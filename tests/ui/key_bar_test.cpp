/*
 * Checks how the function-key bar chooses its keys, shares the columns among their labels and
 * draws the row. The width cases pass made-up labels straight to the calculation; the other tests
 * change a copy of the default key map, then read back the key list or the drawn text.
 */
#include "app/ui/key_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/config.h"

namespace quendral {
namespace {

KeyChord f(uint8_t n) { return KeyChord{ChordKey::f(n), false, false, false}; }

KeyMap default_keys() {
  auto keys = build_key_map(default_config().keys);
  return keys ? *keys : KeyMap{};
}

// Numbers run from 1, so a tenth label carries a two-digit number, which takes one more column
// from the label room.
std::vector<KeyBarKey> labels_of_widths(const std::vector<size_t>& widths) {
  std::vector<KeyBarKey> keys;
  for (size_t i = 0; i < widths.size(); ++i)
    keys.push_back(KeyBarKey{static_cast<uint8_t>(i + 1), std::string(widths[i], 'a' + static_cast<char>(i))});
  return keys;
}

std::string bar(const KeyMap& map, uint16_t width) {
  term::Buffer buffer(term::Rect{0, 0, width, 1});
  draw_key_bar(buffer, map, ActionAvailability{}, Theme{}, buffer.area());
  return buffer.row_text(0);
}

// At 40 columns the numbers 1 to 10 take 11, leaving 29. A cap of 2 uses 20; the first four
// labels, each lacking 2, take 8 more, and the last column makes the fifth 3.
TEST(KeyBar, LabelWidths) {
  struct Case {
    const char* name;
    std::vector<size_t> natural;
    size_t width;
    std::vector<size_t> want;
  } cases[] = {
      {"labels that fit are padded to equal slots", {4, 4, 4, 4, 4, 6, 5, 6, 6, 4}, 80, {7, 7, 7, 7, 7, 7, 7, 7, 7, 6}},
      {"too narrow: a common cap, then the least lacking first",
       {4, 4, 4, 4, 4, 6, 5, 6, 6, 4},
       40,
       {4, 4, 4, 4, 3, 2, 2, 2, 2, 2}},
      {"columns left when all are whole go round from the first", {1, 1, 9}, 16, {2, 2, 9}},
      {"narrower than the numbers leaves no label room", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"the last slot takes the rounding", {1, 1, 1}, 11, {2, 2, 4}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(key_bar_label_widths(labels_of_widths(c.natural), c.width), c.want) << c.name;
}

TEST(KeyBar, DefaultKeysOnFortyColumns) {
  KeyMap map = default_keys();
  map.erase(f(12));
  EXPECT_EQ(bar(map, 40), "1Help2Menu3View4Edit5Co…6R…7M…8D…9P…10Q…");
  EXPECT_EQ(bar(map, 80).substr(0, 24), "1Help   2Menu   3View   ");
}

TEST(KeyBar, KeysShown) {
  KeyMap map = default_keys();
  map.erase(f(11));
  map[f(12)] = Action::Settings;
  map.erase(f(8));
  map[KeyChord{ChordKey::f(11), false, false, true}] = Action::Quit;  // Shift+F11 does not count

  std::vector<KeyBarKey> keys = key_bar_keys(map, ActionAvailability{});
  std::vector<int> numbers;
  for (const auto& k : keys) numbers.push_back(k.number);
  // An unbound F8 keeps its place in the list, while F11 drops out once its plain chord is
  // unbound.
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));
  EXPECT_EQ(keys[5].label, "RenMov");
  EXPECT_EQ(keys[6].label, "Mkdir");
  EXPECT_EQ(keys[7].label, "");
  EXPECT_EQ(keys[8].label, "PullDn");
}

TEST(KeyBar, UnboundKeyShowsItsNumberAndBlanks) {
  KeyMap map = default_keys();
  map.erase(f(8));
  map.erase(f(12));
  // 80 columns, ten keys: key 8 is "8" and seven blanks.
  EXPECT_EQ(bar(map, 80).substr(56, 8), "8       ");
}

TEST(KeyBar, NarrowBarIsCutAtItsEdge) {
  KeyMap map = default_keys();
  // The numbers alone need more than 5 columns, so labels get no room, yet a bound key still draws
  // its "…".
  EXPECT_EQ(bar(map, 5), "1…2…3");
}

}  // namespace
}  // namespace quendral

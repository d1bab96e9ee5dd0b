#include "core/config/key_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendral {
namespace {

KeyChord chord(const char* text) { return *parse_key_chord(text); }

// The key map of a [keys] table as the configuration builds it.
Result<KeyMap> map_of(const KeyEntries& entries, KeyTable* table_out = nullptr) {
  KeyTable table = read_key_table(entries);
  fill_default_keys(table);
  if (table_out) *table_out = table;
  return build_key_map(table);
}

std::optional<Action> lookup(const KeyMap& map, const char* text) {
  auto it = map.find(chord(text));
  if (it == map.end()) return std::nullopt;
  return it->second;
}

TEST(KeyMap, DefaultsGiveEveryActionAndNinetyFiveChords) {
  KeyTable table = default_key_table();
  EXPECT_EQ(table.size(), 105u);
  auto map = build_key_map(table);
  ASSERT_TRUE(map.ok()) << map.error().debug_text();
  EXPECT_EQ(map->size(), 95u);
  EXPECT_EQ(lookup(*map, "F10"), Action::Quit);
  EXPECT_EQ(lookup(*map, "f5"), Action::Copy);
  EXPECT_EQ(lookup(*map, "ctrl+f"), Action::Search);
  EXPECT_EQ(lookup(*map, "Shift+Down"), Action::Mark);
  EXPECT_EQ(lookup(*map, "space"), Action::TogglePreview);
  EXPECT_EQ(lookup(*map, "Ctrl+Shift+Tab"), Action::PrevTab);
  EXPECT_EQ(lookup(*map, "Ctrl+J"), Action::CopyPath);
  EXPECT_EQ(lookup(*map, "Ctrl+K"), std::nullopt);
  EXPECT_TRUE(table.at(Action::FolderSizes).empty());
}

TEST(KeyMap, AnEmptyListUnbinds) {
  KeyTable table;
  auto map = map_of({{"quit", {}}}, &table);
  ASSERT_TRUE(map.ok());
  EXPECT_TRUE(table.at(Action::Quit).empty());
  EXPECT_EQ(lookup(*map, "F10"), std::nullopt);
  for (const auto& [c, a] : *map) EXPECT_NE(a, Action::Quit);
  EXPECT_EQ(map->size(), 94u);
}

TEST(KeyMap, AListReplacesTheDefaultsAndTakesItsChordsFromOthers) {
  KeyTable table;
  auto map = map_of({{"view", {"F5"}}}, &table);
  ASSERT_TRUE(map.ok());
  EXPECT_EQ(lookup(*map, "F5"), Action::View);
  EXPECT_EQ(lookup(*map, "F3"), std::nullopt);
  EXPECT_TRUE(table.at(Action::Copy).empty());

  // mark keeps only Insert; Shift+Down is free
  map = map_of({{"mark", {"Insert"}}});
  ASSERT_TRUE(map.ok());
  EXPECT_EQ(lookup(*map, "Insert"), Action::Mark);
  EXPECT_EQ(lookup(*map, "Shift+Down"), std::nullopt);

  // an action loses only the default that the user took: delete keeps Delete
  map = map_of({{"quit", {"f8"}}}, &table);
  ASSERT_TRUE(map.ok());
  EXPECT_EQ(table.at(Action::Delete), std::vector<std::string>{"Delete"});
  EXPECT_EQ(lookup(*map, "F8"), Action::Quit);
  EXPECT_EQ(lookup(*map, "Delete"), Action::Delete);

  // the user's texts stay as written; a chord listed twice for one action is fine
  map = map_of({{"copy", {"F5", "f5", " F5 "}}}, &table);
  ASSERT_TRUE(map.ok());
  EXPECT_EQ(table.at(Action::Copy), (std::vector<std::string>{"F5", "f5", " F5 "}));
  EXPECT_EQ(lookup(*map, "F5"), Action::Copy);
}

struct ConflictCase {
  KeyEntries entries;
  std::string key, a, b;
};

TEST(KeyMap, AChordGivenToTwoActionsIsRefused) {
  const std::vector<ConflictCase> cases = {
      {{{"view", {"F5"}}, {"copy", {"F5"}}}, "F5", "copy", "view"},
      // the key is spelled as in the later action's entry
      {{{"search_text", {"ctrl+F"}}, {"search", {"Ctrl+F"}}}, "ctrl+F", "search", "search_text"},
      {{{"quit", {"F10", "Shift+x"}}, {"open", {"Enter", "X"}}}, "Shift+x", "open", "quit"},
  };
  for (const auto& c : cases) {
    auto map = map_of(c.entries);
    ASSERT_FALSE(map.ok());
    EXPECT_EQ(map.error().msg(),
              Message("err.key_twice", {{"key", c.key}, {"a", c.a}, {"b", c.b}}));
  }
}

TEST(KeyMap, AKeyThatDoesNotParseFailsTheWholeMap) {
  auto map = map_of({{"copy", {"F5", "Ctrl+Bogus"}}});
  ASSERT_FALSE(map.ok());
  EXPECT_EQ(map.error().msg(), Message("err.unknown_key", {{"key", "Ctrl+Bogus"}}));

  // the bad text does not count as a chord in use when defaults are filled in
  KeyTable table = read_key_table({{"quit", {"nope"}}});
  fill_default_keys(table);
  EXPECT_EQ(table.at(Action::Copy), std::vector<std::string>{"F5"});
}

TEST(KeyTable, KeepsActionsInIdOrderAndDropsOtherNames) {
  const KeyEntries entries = {
      {"view", {"F3"}}, {"opne", {"Enter"}}, {"copy", {"F5", "F5"}}, {"Quit", {}}, {"open", {}},
  };
  KeyTable table = read_key_table(entries);
  ASSERT_EQ(table.size(), 3u);
  auto it = table.begin();
  EXPECT_EQ(it->first, Action::Open);
  EXPECT_EQ((++it)->first, Action::Copy);
  EXPECT_EQ(it->second, (std::vector<std::string>{"F5", "F5"}));
  EXPECT_EQ((++it)->first, Action::View);

  EXPECT_EQ(unknown_action_names(entries), (std::vector<std::string>{"Quit", "opne"}));
  EXPECT_TRUE(unknown_action_names({{"quit", {}}}).empty());

  // unknown names have no effect on the map: quit keeps F10
  auto map = map_of(entries);
  ASSERT_TRUE(map.ok());
  EXPECT_EQ(lookup(*map, "F10"), Action::Quit);
  EXPECT_EQ(lookup(*map, "Enter"), std::nullopt);  // open = []
}

TEST(KeyTable, AnEarlierNameOfAnActionGivesThatActionItsKeys) {
  struct Case {
    KeyEntries entries;
    std::vector<std::string> new_folder;
  } cases[] = {
      {{{"mkdir", {"F7"}}}, {"F7"}},
      // Both names given, in either order: the action's own keys first, none lost.
      {{{"mkdir", {"F7"}}, {"new_folder", {"Ctrl+N"}}}, {"Ctrl+N", "F7"}},
      {{{"new_folder", {"Ctrl+N", "F7"}}, {"mkdir", {"F7", "Shift+F7"}}}, {"Ctrl+N", "F7", "Shift+F7"}},
  };
  for (const Case& c : cases) {
    KeyTable table = read_key_table(c.entries);
    EXPECT_EQ(table.at(Action::NewFolder), c.new_folder);
    EXPECT_TRUE(unknown_action_names(c.entries).empty());
    auto map = map_of(c.entries);
    ASSERT_TRUE(map.ok()) << map.error().debug_text();
    for (const std::string& key : c.new_folder) EXPECT_EQ(lookup(*map, key.c_str()), Action::NewFolder) << key;
  }
}

TEST(KeyFault, BlamesTheLaterEntryInDocumentOrder) {
  // in document order, quit comes after view and is blamed, although it has the higher id
  auto fault = find_key_fault({{"view", {"f3"}}, {"quit", {"f3"}}});
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->entry, 1u);
  EXPECT_EQ(fault->error.msg(), Message("err.key_twice", {{"key", "f3"}, {"a", "view"}, {"b", "quit"}}));

  // names that are no action take part too
  fault = find_key_fault({{"opne", {"Enter"}}, {"open", {"return"}}});
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->entry, 1u);
  EXPECT_EQ(fault->error.msg(),
            Message("err.key_twice", {{"key", "return"}, {"a", "opne"}, {"b", "open"}}));

  fault = find_key_fault({{"copy", {"F5"}}, {"move", {"F6", "??"}}});
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->entry, 1u);
  EXPECT_EQ(fault->error.msg(), Message("err.unknown_key", {{"key", "??"}}));

  EXPECT_FALSE(find_key_fault({{"copy", {"F5", "f5"}}, {"quit", {}}, {"view", {"F3"}}}));
}

}  // namespace
}  // namespace quendral

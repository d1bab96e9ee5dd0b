#include "app/ui/feature_search.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/i18n/tr.h"
#include "core/notices/news.h"
#include "tests/i18n/language_guard.h"

namespace quendral {
namespace {

std::vector<std::string_view> ids_of(const std::vector<FeatureHit>& hits) {
  std::vector<std::string_view> ids;
  for (const FeatureHit& hit : hits) ids.push_back(hit.id);
  return ids;
}

std::vector<std::string_view> table_ids() {
  std::vector<std::string_view> ids;
  for (const FeatureRow& row : features_table()) ids.push_back(row.id);
  return ids;
}

const FeatureHit* find_hit(const std::vector<FeatureHit>& hits, std::string_view id) {
  auto it = std::find_if(hits.begin(), hits.end(), [&](const FeatureHit& h) { return h.id == id; });
  return it == hits.end() ? nullptr : &*it;
}

TEST(FilterFeatures, BlankQueryKeepsEveryRowInTableOrder) {
  LanguageGuard english("en-GB");
  const KeyTable keys = default_key_table();
  for (std::string_view query : {"", "   ", " \t\u3000 "}) {
    std::vector<FeatureHit> hits = filter_features(keys, ActionAvailability{}, query);
    EXPECT_EQ(ids_of(hits), table_ids()) << "query: '" << query << "'";
  }
}

TEST(FilterFeatures, HitCarriesAreaLinkQuestionsAndKeysOfTerminalActions) {
  LanguageGuard english("en-GB");
  KeyTable keys = default_key_table();
  keys[Action::Copy] = {"F5", "ctrl+c"};
  keys[Action::Undo] = {};
  const std::vector<FeatureHit> hits = filter_features(keys, ActionAvailability{}, "");

  const FeatureHit* copy = find_hit(hits, "copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->area, "Files");
  EXPECT_EQ(copy->title, "Copying");
  EXPECT_EQ(copy->link, std::string(kDocumentationAddress) + "docs/files/copy.md");
  ASSERT_EQ(copy->questions.size(), 3u);
  // Placeholders in answers become keys; an action without keys gives its label.
  EXPECT_NE(copy->questions[0].second.find("press Ctrl+C"), std::string::npos) << copy->questions[0].second;
  EXPECT_NE(copy->questions[2].second.find("Press " + tr("action.undo")), std::string::npos)
      << copy->questions[2].second;
  ASSERT_EQ(copy->actions.size(), 1u);
  EXPECT_EQ(copy->actions[0], (std::pair<std::string, std::string>{tr("action.copy"), "F5 / Ctrl+C"}));

  // Desktop-only actions are left out; a row may be left with none.
  const FeatureHit* tabs = find_hit(hits, "tabs_and_panes");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->actions.size(), 1u);
  EXPECT_EQ(tabs->actions[0].first, tr("action.toggle_panels"));
  const FeatureHit* tags = find_hit(hits, "tags");
  ASSERT_NE(tags, nullptr);
  EXPECT_TRUE(tags->actions.empty());
  EXPECT_EQ(tags->area, "Tags, notes, favourites and the sidebar");

  // An action without keys shows an empty keys text.
  const FeatureHit* undo = find_hit(hits, "undo");
  ASSERT_NE(undo, nullptr);
  ASSERT_EQ(undo->actions.size(), 1u);
  EXPECT_EQ(undo->actions[0].second, "");
}

TEST(FilterFeatures, ExactTitleComesFirstThenTitlesThenDescriptionsInTableOrder) {
  LanguageGuard english("en-GB");
  const KeyTable keys = default_key_table();

  // "Models" is a title of its own; two earlier or later rows merely hold the
  // word in their titles and keep table order behind it.
  std::vector<FeatureHit> hits = filter_features(keys, ActionAvailability{}, "  MÓDELS ");
  ASSERT_GE(hits.size(), 3u);
  EXPECT_EQ(hits[0].id, "models");
  const auto ids = ids_of(hits);
  auto pos = [&](std::string_view id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  ASSERT_LT(pos("ask_builtin"), static_cast<long>(ids.size()));
  ASSERT_LT(pos("local_models"), static_cast<long>(ids.size()));
  EXPECT_LT(pos("ask_builtin"), pos("local_models"));

  // A title holding the word, then descriptions holding it, then rows kept
  // for a question: each group in table order, whatever the table order
  // across groups.
  hits = filter_features(keys, ActionAvailability{}, "Meaning");
  const auto found = ids_of(hits);
  auto at = [&](std::string_view id) {
    auto it = std::find(found.begin(), found.end(), id);
    EXPECT_NE(it, found.end()) << id;
    return it - found.begin();
  };
  EXPECT_EQ(at("meaning"), 0);                // "Search by meaning"
  EXPECT_LT(at("find_file"), at("servers"));  // both in their descriptions
  EXPECT_LT(at("servers"), at("macos"));
  EXPECT_LT(at("macos"), at("battery"));      // battery: only in an answer
  const FeatureHit* battery = find_hit(hits, "battery");
  ASSERT_NE(battery, nullptr);
  EXPECT_EQ(battery->questions.size(), 1u);
}

TEST(FilterFeatures, WordsFoundOnlyInAnswersKeepOnlyTheMatchingQuestions) {
  LanguageGuard english("en-GB");
  std::vector<FeatureHit> hits = filter_features(default_key_table(), ActionAvailability{}, "OCRmyPDF");
  ASSERT_EQ(ids_of(hits), std::vector<std::string_view>{"searchable_pdf"});
  ASSERT_EQ(hits[0].questions.size(), 1u);
  EXPECT_EQ(hits[0].questions[0].first, "What do I need?");

  // A word from the title joined with a word from one answer also keeps
  // only that question.
  hits = filter_features(default_key_table(), ActionAvailability{}, "searchable tesseract");
  ASSERT_EQ(ids_of(hits), std::vector<std::string_view>{"searchable_pdf"});
  EXPECT_EQ(hits[0].questions.size(), 1u);

  EXPECT_TRUE(filter_features(default_key_table(), ActionAvailability{}, "zzqqxx nothing").empty());
}

TEST(FillPlaceholders, ActionNamesBecomeKeysAndOtherBracesStay) {
  LanguageGuard english("en-GB");
  KeyTable keys;
  keys[Action::Copy] = {"F5"};
  keys[Action::ActionMenu] = {"F2", "ctrl+e", "ctrl+f"};
  keys[Action::Search] = {"ctrl+/", "alt+f7"};
  struct Case {
    std::string_view in, want;
  };
  const std::string help = tr("action.help");
  const Case cases[] = {
      {"Press {copy}.", "Press F5."},
      {"{action_menu}", "Ctrl+E"},     // the first Ctrl chord with one character
      {"{search}", "Alt+F7"},          // Ctrl with punctuation never reaches the program
      {"no {nothing} here", "no {nothing} here"},
      {"a lone { brace", "a lone { brace"},
      {"{ {copy}", "{ F5"},
      {"{copy", "{copy"},
      {"}{copy}{", "}F5{"},
      {"{{copy}}", "{F5}"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_placeholders(keys, c.in), c.want) << c.in;
  EXPECT_EQ(fill_placeholders(keys, "see {help}"), "see " + help);
}

}  // namespace
}  // namespace quendral

/*
 * Tests the feature list at three depths: feature_list_lines, which turns FeatureHit records into
 * styled lines and tells where the selected title stands; draw_features_dialog, which shows a view
 * in a frame and scrolls its list; and the overlay as a user opens it, with F1 and then Tab.
 * Layout tests mostly use records built by hand, so that line numbers can be worked out. The
 * overlay tests use an App with the default key map and compare the program's own texts with its
 * bindings, in en-GB because they look for English words.
 */
#include "app/help/features_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "app/commands/key_entry.h"
#include "app/guide/guide_screen.h"
#include "app/help/features_overlay.h"
#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/screens.h"
#include "app/ui/text_fit.h"
#include "core/config/action.h"
#include "core/config/key_map.h"
#include "core/i18n/language.h"
#include "tests/ui/dialog_test_support.h"
#include "app/shell/looks.h"

namespace quendral {
namespace {

// Tells a title by its look: a colour of its own, not dimmed, and one or two leading spaces. Area
// headings have no leading space and descriptions have three.
bool is_title(const term::Line& line) {
  if (line.spans.empty()) return false;
  const term::Style& s = line.spans[0].style;
  return s.fg.has_value() && !has(s.add, term::Modifier::Dim) && line.plain().rfind(" ", 0) == 0 &&
         line.plain().rfind("   ", 0) != 0;
}

TEST(FeatureListLines, EveryFeatureOfTheTableHasATitleLine) {
  App app;
  // An empty filter lets the whole table through.
  std::vector<FeatureHit> all = filter_features(app.looks().config.keys, ActionAvailability{}, "");
  ASSERT_EQ(all.size(), kFeatureCount);
  FeatureLines lines = feature_list_lines(all, 0, true, 116, app.looks().theme);
  std::size_t titles = 0;
  for (const auto& l : lines.lines) titles += is_title(l) ? 1 : 0;
  // Written as a plain number, so a feature added to or taken from the table has to be counted
  // here too.
  EXPECT_EQ(titles, 137u);
}

// The description is a single short line, so each hit takes two lines in the list: title and
// description. An action is a pair of label and key, though the title line shows the key first.
FeatureHit hit(std::string area, std::string title, std::vector<std::pair<std::string, std::string>> actions = {}) {
  FeatureHit h;
  h.area = std::move(area);
  h.title = std::move(title);
  h.what = "What it does.";
  h.actions = std::move(actions);
  return h;
}

TEST(FeatureListLines, HeadingsOnlyWithoutFilter) {
  Theme theme;
  std::vector<FeatureHit> shown{hit("Panels", "One", {{"Copy", "F5"}, {"Move", "F6"}}), hit("Panels", "Two"),
                                hit("Search", "Three")};
  FeatureLines plain = feature_list_lines(shown, 2, true, 40, theme);
  std::vector<std::string> text;
  for (const auto& l : plain.lines) text.push_back(l.plain());
  ASSERT_EQ(text.size(), 9u);
  EXPECT_EQ(text[0], "Panels");
  EXPECT_EQ(text[1], pad_or_cut_to_width(" One   F5 Copy · F6 Move ", 40));
  EXPECT_EQ(text[2], "   What it does.");
  EXPECT_EQ(text[3], pad_or_cut_to_width(" Two ", 40));
  EXPECT_EQ(text[5], "");
  EXPECT_EQ(text[6], "Search");
  EXPECT_EQ(plain.selected_title, 7u);

  FeatureLines filtered = feature_list_lines(shown, 0, false, 40, theme);
  EXPECT_EQ(filtered.lines.size(), 6u);
  EXPECT_EQ(filtered.selected_title, 0u);
}

TEST(FeaturesDialog, NoMatchShowsTheNoneLineAndKeepsTheCursor) {
  Theme theme;
  // shown stays empty, which is how a filter without matches leaves the view.
  FeaturesView view;
  view.filter = "qqq";
  term::Buffer buf(term::Rect{0, 0, 130, 30});
  auto cursor = draw_features_dialog(buf, theme, buf.area(), view);
  auto rect = testing_support::frame_rect(buf);
  ASSERT_TRUE(rect && cursor);
  EXPECT_EQ(rect->width, 120);
  EXPECT_EQ(rect->height, 26);
  // The filter's text starts two columns in from the frame's left edge, and its three letters put
  // the cursor at x + 5, in the first row inside the frame.
  EXPECT_EQ(*cursor, (term::Position{static_cast<std::uint16_t>(rect->x + 2 + 3), static_cast<std::uint16_t>(rect->y + 1)}));
  EXPECT_NE(buf.row_text(rect->y + 2).find("No feature or question holds these words."), std::string::npos);
  EXPECT_NE(buf.row_text(rect->y + rect->height - 2).find("Type to filter"), std::string::npos);
}

TEST(FeaturesDialog, SelectedTitleStandsAThirdDown) {
  Theme theme;
  FeaturesView view;
  view.filter = "x";  // no headings: each feature is a title and one line
  // Drawing takes shown as it is and does not apply the filter again: none of these titles holds
  // an x.
  for (int i = 0; i < 20; ++i) view.shown.push_back(hit("A", "Feature" + std::to_string(i)));
  view.selected = 12;  // title on line 24
  // A list 30 rows high: the dialog is 34 rows, its list the rows between
  // the filter and the bottom line.
  term::Buffer buf(term::Rect{0, 0, 130, 38});
  draw_features_dialog(buf, theme, buf.area(), view);
  auto rect = testing_support::frame_rect(buf);
  ASSERT_TRUE(rect);
  std::uint16_t list_top = rect->y + 2;
  EXPECT_NE(buf.row_text(list_top).find("Feature7 "), std::string::npos);       // line 14 = 24 - 10
  EXPECT_NE(buf.row_text(list_top + 10).find("Feature12 "), std::string::npos);

  view.selected = 2;  // title on line 4: no scrolling
  term::Buffer top(term::Rect{0, 0, 130, 38});
  draw_features_dialog(top, theme, top.area(), view);
  EXPECT_NE(top.row_text(list_top).find("Feature0 "), std::string::npos);
}

// The overlay's answers say what the keys do. No answer tells to press a
// command that has no key: its name would stand where the key should be.
// The way back to the first-run guide is the help's G, and it leads there.
TEST(FeaturesOverlay, AnswersNameKeysThatDoWhatTheySay) {
  set_language("en-GB");
  App app;
  app.looks().key_map = build_key_map(default_key_table()).value();  // the keys as the program binds them
  handle_key_event(app, KeyChord{ChordKey::f(1)});
  handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Tab)});
  // Points into the dialog slot, so it may be used only until Esc closes the overlay further down.
  const auto* features = app.screens().modal ? app.screens().modal->as<modal::Features>() : nullptr;
  ASSERT_NE(features, nullptr);

  std::vector<std::string> keyless;
  // An action has no key when it is missing from the table or when its list is empty; both count.
  for (Action a : all_actions())
    if (auto it = app.looks().config.keys.find(a); it == app.looks().config.keys.end() || it->second.empty())
      keyless.push_back("Press " + action_label(a));
  // With no such action the search below would pass without checking anything.
  ASSERT_FALSE(keyless.empty());
  // Stays empty if the feature's id or the question is reworded, and the check after the loop then
  // fails.
  std::string guide_again;
  for (const FeatureHit& hit : features->view.shown)
    for (const auto& [question, answer] : hit.questions) {
      for (const std::string& press : keyless)
        EXPECT_EQ(answer.find(press), std::string::npos) << hit.id << ": " << answer;
      if (hit.id == "first_run" && question == "How do I see the guide again?") guide_again = answer;
    }
  EXPECT_TRUE(guide_again.starts_with("Press F1, then G.")) << guide_again;

  // The overlay has to be closed first, so that the answer's own steps, F1 and then G, are
  // followed from the panels.
  handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Esc)});
  ASSERT_FALSE(app.screens().modal);
  handle_key_event(app, KeyChord{ChordKey::f(1)});
  handle_key_event(app, KeyChord{ChordKey::ch(U'g')});
  EXPECT_TRUE(app.screens().modal && app.screens().modal->is<modal::FirstRunGuide>());
}

// What the overlay tells of a feature holds for this program. Each row names
// a feature and words it must not hold, since the panels do otherwise.
TEST(FeaturesOverlay, TextsPromiseNothingThePanelsDoOtherwise) {
  set_language("en-GB");
  App app;
  app.looks().key_map = build_key_map(default_key_table()).value();
  handle_key_event(app, KeyChord{ChordKey::f(1)});
  handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Tab)});
  const auto* features = app.screens().modal ? app.screens().modal->as<modal::Features>() : nullptr;
  ASSERT_NE(features, nullptr);
  // Joins the description with every question and answer of one feature, so that a phrase is found
  // wherever it stands. An unknown id gives an empty text.
  auto texts_of = [&](std::string_view id) {
    std::string all;
    for (const FeatureHit& hit : features->view.shown)
      if (hit.id == id) {
        all = hit.what;
        for (const auto& [question, answer] : hit.questions) all += "\n" + question + "\n" + answer;
      }
    return all;
  };
  struct Promise {
    const char* feature;
    const char* words;
    // Printed when a row fails, to say what the panels really do; it is not compared with
    // anything.
    const char* what_happens;
  } const promises[] = {
      {"session", "kept when you quit", "each start opens the folders it is given, or the folder it starts in"},
      {"moving", "favourites", "the go-to key asks for a folder, below the cloud places the machine has"},
      {"favourites", "list them", "no list of this program shows favourites"},
      {"sidebar", "recent folders", "the go-to key keeps no recent folders"},
      {"tabs_and_panes", "recent place", "the go-to key keeps no recent places"},
      {"quick_search", "Just type", "plain letters go to the command line; Alt with a letter starts the search"},
      {"sorting", "numbers in names counted as numbers", "digits are compared as characters: img10 before img2"},
  };
  for (const Promise& p : promises) {
    const std::string text = texts_of(p.feature);
    // An empty text holds no forbidden words either, so a renamed feature would pass unnoticed
    // without this check.
    ASSERT_FALSE(text.empty()) << p.feature;
    EXPECT_EQ(text.find(p.words), std::string::npos) << p.feature << ": " << p.what_happens << "\n" << text;
  }
}

}  // namespace
}  // namespace quendral

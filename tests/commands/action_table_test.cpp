// The action table as the user meets it: every action either runs its
// handler or, when this build or machine cannot carry it out, says why;
// and nothing that offers actions (the key bar, the hints, the action menu,
// the command list, the help, the features list, the guide) offers one that
// is not available.
#include "app/commands/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/commands/dialog_keys.h"
#include "app/commands/key_entry.h"
#include "app/commands/panel_moves.h"
#include "app/shell/action_menu.h"
#include "app/dialogs/menu.h"
#include "app/guide/guide_pages.h"
#include "app/guide/guide_screen.h"
#include "app/help/features_overlay.h"
#include "app/help/help_screen.h"
#include "app/help/keys_help.h"
#include "app/shell/app.h"
#include "app/shell/hints.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/term/buffer.h"
#include "app/term/screen.h"
#include "app/shell/action_label.h"
#include "app/ui/frame.h"
#include "core/config/key_display.h"
#include "core/config/key_map.h"
#include "core/i18n/language.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using TableKeyKind = ChordKey::Kind;

KeyChord table_key(TableKeyKind kind, bool ctrl = false, bool alt = false, bool shift = false) {
  return KeyChord{ChordKey::named(kind), ctrl, alt, shift};
}
KeyChord function_key(std::uint8_t n, bool shift = false) { return KeyChord{ChordKey::f(n), false, false, shift}; }

// The build these tests look at: this one, with the Settings screen left
// out (and Disk use, an area of it, with it), so that a screen of the
// commands' own stays among what is missing.
ActionAvailability modelled_build() {
  ActionAvailability here = ActionAvailability::here();
  here.set(Action::Settings, ActionMissing::NotBuilt);
  here.set(Action::DiskUse, ActionMissing::NotBuilt);
  return here;
}

// The default keys, and a key of the user's own (Ctrl+Alt+a, b, …) for
// every action this build does not carry out, as config.toml would bind it.
Config config_with_own_keys(std::vector<std::pair<Action, KeyChord>>& own) {
  Config config = default_config();
  const ActionAvailability here = modelled_build();
  std::vector<std::string> free_keys;
  for (char c = 'a'; c <= 'z'; ++c) free_keys.push_back(std::string("Ctrl+Alt+") + c);
  for (char c = '0'; c <= '9'; ++c) free_keys.push_back(std::string("Ctrl+Alt+") + c);
  for (int n = 1; n <= 12; ++n) free_keys.push_back("Ctrl+Alt+F" + std::to_string(n));
  std::size_t next = 0;
  for (Action a : all_actions()) {
    if (here.available(a)) continue;
    const std::string text = free_keys.at(next++);
    config.keys[a].push_back(text);
    own.emplace_back(a, *parse_key_chord(text));
  }
  return config;
}

PanelEntry table_entry(const fs::path& folder, std::string name, bool is_dir = false) {
  PanelEntry e;
  e.place = (folder / name).string();
  e.name = std::move(name);
  e.is_dir = is_dir;
  return e;
}

// Where `key` ("F12", "Alt+R") stands in `text` as a key of its own, not as
// the start of a longer one ("Alt+Right").
bool shows_key_alone(std::string_view text, std::string_view key) {
  auto part_of_key = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+'; };
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    const bool starts = at == 0 || !part_of_key(text[at - 1]);
    const std::size_t end = at + key.size();
    const bool ends = end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
    if (starts && ends) return true;
  }
  return false;
}

class ActionTable : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en-GB");
    env.only_home(scratch.path().string());
    Config config = config_with_own_keys(own_keys);
    Result<KeyMap> key_map = build_key_map(config.keys);
    ASSERT_TRUE(key_map.ok());
    app.emplace(Looks(std::move(config), std::move(*key_map)));
    app->looks().actions = modelled_build();
    folder = scratch.path() / "here";
    fs::create_directories(folder);
    for (Panel& p : app->panels()) {
      p.path = folder;
      p.entries = {table_entry(folder, "..", true), table_entry(folder, "games.pgn"), table_entry(folder, "scan.pdf"),
                   table_entry(folder, "song.mp3"), table_entry(folder, "notes.txt"), table_entry(folder, "docs", true)};
      p.cursor = 1;
    }
  }

  // The keys of the actions this build does not carry out, as the screen
  // shows them ("F12", "Shift+F2", "Alt+U" …). The desktop edition's are
  // named as such where they are named at all.
  std::vector<std::string> unavailable_keys() const {
    std::vector<std::string> out;
    for (Action a : all_actions())
      if (!app->looks().actions.available(a) && !is_desktop_only(a))
        for (std::string_view text : default_key_texts(a)) out.push_back(key_label(std::string(text)));
    return out;
  }
  void expect_no_unavailable_key(const std::string& text, const std::string& where) const {
    for (const std::string& key : unavailable_keys()) EXPECT_FALSE(shows_key_alone(text, key)) << where << ": " << text;
  }
  std::vector<std::string> menu_labels() const {
    std::vector<std::string> out;
    const auto* menu = app->screens().modal ? app->screens().modal->as<modal::Menu>() : nullptr;
    if (menu)
      for (const modal::MenuEntry& e : menu->entries) out.push_back(e.label);
    return out;
  }
  void expect_no_unavailable_label(const std::vector<std::string>& labels, const std::string& where) const {
    for (Action a : all_actions())
      if (!app->looks().actions.available(a)) {
        for (const std::string& label : labels) EXPECT_NE(label, action_label(a)) << where;
      }
  }

  testing::ScratchDir scratch;
  testing::ScopedEnv env;
  std::vector<std::pair<Action, KeyChord>> own_keys;
  std::optional<App> app;
  fs::path folder;
};

// One row per action: a built action has a handler; any other one, pressed
// through a key of the user's own, answers why on the status line and
// changes nothing else.
TEST_F(ActionTable, EveryActionRunsItsHandlerOrSaysWhyNot) {
  std::size_t answered = 0;
  for (Action a : all_actions()) {
    SCOPED_TRACE(std::string(action_name(a)));
    const std::optional<ActionMissing> why = app->looks().actions.missing(a);
    if (!why) {
      EXPECT_NE(action_handler(a), nullptr);
      continue;
    }
    auto own = std::find_if(own_keys.begin(), own_keys.end(), [&](const auto& k) { return k.first == a; });
    ASSERT_NE(own, own_keys.end());
    app->input().status_line.reset();
    app->screens().modal.reset();
    handle_key_event(*app, own->second);
    const std::string label = action_label(a);
    const std::string want = *why == ActionMissing::DesktopOnly ? label + " is available in the desktop app (quendral-gui)"
                             : *why == ActionMissing::NotBuilt ? label + " is not available in this build yet"
                                                               : label + " needs " + std::string(action_tool(a)) +
                                                                     ", which is not installed on this machine";
    EXPECT_EQ(app->input().status_line, want);
    EXPECT_FALSE(app->screens().modal);
    EXPECT_EQ(app->panels().active_panel().path, folder);
    ++answered;
  }
  // Settings and Disk use are among them in this build.
  for (Action a : {Action::Settings, Action::DiskUse})
    EXPECT_FALSE(app->looks().actions.available(a)) << action_name(a);
  EXPECT_GE(answered, 20u);
}

TEST_F(ActionTable, KeyBarAndHintsNameNoActionThatIsNotAvailable) {
  term::Buffer buffer(term::Rect{0, 0, 160, 30});
  term::Frame frame(buffer, buffer.area());
  draw_screen(frame, *app);
  std::string bar;
  for (std::uint16_t y = 0; y < 30 && bar.empty(); ++y)
    if (buffer.row_text(y).starts_with("1Help")) bar = buffer.row_text(y);
  ASSERT_FALSE(bar.empty());
  EXPECT_NE(bar.find("10Quit"), std::string::npos) << bar;
  EXPECT_EQ(bar.find("12"), std::string::npos) << bar;  // F12 is Settings
  EXPECT_EQ(bar.find("Settings"), std::string::npos) << bar;

  // Every hint of every situation, each until it has had its three showings.
  SelectionFacts two_files;
  two_files.files = two_files.marked = 2;
  SelectionFacts pdf;
  pdf.files = pdf.pdfs = 1;
  pdf.cursor_only = true;
  SelectionFacts media = pdf;
  media.pdfs = 0;
  media.media = media.pictures = media.geodata = media.scad = media.ebooks = media.kicad = media.recordings = 1;
  media.asciidoc = media.drawio = 1;
  SelectionFacts big_folder;
  big_folder.space_worthy = true;
  SelectionFacts game = pdf;
  game.readable = 1;
  HintCounts counts;
  std::vector<std::string> shown;
  for (const SelectionFacts& facts : {two_files, pdf, media, big_folder, game, SelectionFacts{}})
    while (std::optional<Hint> hint =
               pick_hint(facts, true, app->looks().config.keys, app->looks().actions, std::nullopt, counts))
      shown.push_back(hint->text);
  EXPECT_GT(shown.size(), 10u);
  for (const std::string& text : shown) {
    expect_no_unavailable_key(text, "hint");
    EXPECT_EQ(text.find("Settings"), std::string::npos) << text;
  }
}

TEST_F(ActionTable, MenusOfferOnlyWhatIsAvailable) {
  Panel& panel = app->panels().active_panel();
  auto action_menu_on = [&](std::size_t cursor, std::vector<std::size_t> marks) {
    panel.cursor = cursor;
    panel.marks.clear();
    for (std::size_t m : marks) toggle_mark(panel, m);
    app->screens().modal.reset();
    handle_key_event(*app, function_key(10, true));  // Shift+F10
    return menu_labels();
  };
  for (const auto& [cursor, marks] : std::vector<std::pair<std::size_t, std::vector<std::size_t>>>{
           {0, {}}, {2, {}}, {3, {}}, {5, {}}, {4, {2, 4}}}) {
    const std::vector<std::string> labels = action_menu_on(cursor, marks);
    EXPECT_FALSE(labels.empty()) << cursor;
    expect_no_unavailable_label(labels, "action menu on row " + std::to_string(cursor));
  }

  app->screens().modal.reset();
  handle_key_event(*app, function_key(9));
  const std::vector<std::string> commands = menu_labels();
  EXPECT_GT(commands.size(), 50u);
  expect_no_unavailable_label(commands, "F9");
  for (Action a : all_actions())
    if (app->looks().actions.available(a) && a != Action::Up && a != Action::Down && a != Action::Menu) {
      EXPECT_NE(std::find(commands.begin(), commands.end(), action_menu_label(*app, a)), commands.end())
          << action_name(a);
    }
}

TEST_F(ActionTable, HelpFeaturesAndGuideOfferOnlyWhatIsAvailable) {
  handle_key_event(*app, function_key(1));
  ASSERT_TRUE(app->screens().modal && app->screens().modal->is<modal::KeysHelp>());
  std::string help;
  for (const term::Line& line : help_lines(*app, 200)) help += line.plain() + "\n";
  EXPECT_NE(help.find("Copy"), std::string::npos);
  expect_no_unavailable_key(help, "help");
  for (const HelpKeyGroup& group : help_key_groups(*app))
    for (const HelpKeyEntry& e : group.entries) expect_no_unavailable_label({e.label}, "help");

  route_dialog_key(*app, table_key(TableKeyKind::Tab));
  const auto* features = app->screens().modal ? app->screens().modal->as<modal::Features>() : nullptr;
  ASSERT_NE(features, nullptr);
  EXPECT_GT(features->view.shown.size(), 80u);
  for (const FeatureHit& hit : features->view.shown) {
    SCOPED_TRACE(std::string(hit.id));
    for (std::string_view id : {"settings_window", "disk_use"})
      EXPECT_NE(hit.id, id);
    std::vector<std::string> labels;
    for (const auto& [label, keys] : hit.actions) {
      labels.push_back(label);
      expect_no_unavailable_key(keys, "features");
    }
    expect_no_unavailable_label(labels, "features");
    for (const auto& [question, answer] : hit.questions) expect_no_unavailable_key(question + " " + answer, "features");
  }

  app->screens().modal.emplace(modal::KeysHelp{0});
  route_dialog_key(*app, KeyChord{ChordKey::ch(U'g'), false, false, false});
  const auto* guide = app->screens().modal ? app->screens().modal->as<modal::FirstRunGuide>() : nullptr;
  ASSERT_NE(guide, nullptr);
  for (std::size_t page = 0; page < 4; ++page) {
    GuideState state = guide->guide;
    state.page = page;
    std::string text;
    for (const term::Line& line : guide_page_lines(*app, state, 120)) text += line.plain() + "\n";
    expect_no_unavailable_key(text, "guide page " + std::to_string(page));
    EXPECT_EQ(text.find(action_label(Action::CompareFiles)), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quendral

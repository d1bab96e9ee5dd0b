// F3 on a bill of materials in the panel, and the view's keys, as the user
// reaches them: the key goes through the commands, the view opens in the
// Modal slot and is drawn as the frame draws it.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>

#include "app/bom/bom_screen.h"
#include "app/commands/key_entry.h"
#include "app/program/program_hooks.h"
#include "app/shell/input_line.h"
#include "app/ui/modal_draw.h"
#include "app/viewer/viewer_screen.h"
#include "core/bom/assess_bom.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "core/i18n/tr.h"
#include "tests/commands/commands_fixture.h"
#include "tests/settings/settings_support.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::buffer_text;

std::string bill(const std::string& algorithm) {
  return R"({"bomFormat":"CycloneDX","specVersion":"1.6","components":[{"type":"cryptographic-asset","name":")" +
         algorithm + R"(","bom-ref":"digest","cryptoProperties":{"assetType":"algorithm"},
         "evidence":{"occurrences":[{"location":"src/hash.c","line":7}]}}]})";
}

// The program's services on a day in 2026, the year the ratings below are for.
AppServices services_in_2026() {
  AppServices services = program_app_services();
  services.calendar_now = [] { return std::int64_t{1'780'000'000}; };
  return services;
}

class BomScreenTest : public testing_commands::CommandsTest {
 protected:
  BomScreenTest() : CommandsTest(services_in_2026()) {}
  void SetUp() override {
    CommandsTest::SetUp();
    app.looks().key_map = build_key_map(default_key_table()).value();  // F3 views, as the program binds it
    run_jobs_inline();
  }

  void cursor_on(unsigned side, const fs::path& folder, const std::string& name) {
    Panel& panel = app.panels()[side];
    panel.path = folder;
    panel.entries = {file(folder, name)};
    panel.cursor = 0;
  }
  void press(KeyChord chord) {
    handle_key_event(app, chord);
    app.jobs().pump(app);
  }
  void press(char32_t c) { press(KeyChord{ChordKey::ch(c)}); }
  void press(ChordKey::Kind kind) { press(KeyChord{ChordKey::named(kind)}); }
  std::string frame(std::uint16_t width = 120, std::uint16_t height = 40) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    draw_dialog(buffer, buffer.area(), app, *app.screens().modal);
    return buffer_text(buffer);
  }
  bool showing_bom() const { return app.screens().modal && app.screens().modal->is<modal::BomScreen>(); }
  // F3 on a bill of one asset, found in src/hash.c next to it.
  void view_bill(const std::string& algorithm) {
    touch(root / "left" / "app.cdx.json", bill(algorithm));
    touch(root / "left" / "src" / "hash.c", "md5();\n");
    cursor_on(0, root / "left", "app.cdx.json");
    press(KeyChord{ChordKey::f(3)});
  }
  // The source file's row, opened to show the asset in it, and the asset.
  void to_the_asset() {
    press(ChordKey::Kind::End);
    press(ChordKey::Kind::Right);
    press(ChordKey::Kind::Down);
  }
};

TEST_F(BomScreenTest, F3OnABillShowsItRatedWithReasonsAndAdvice) {
  view_bill("MD5");
  ASSERT_TRUE(showing_bom());
  std::string shown = frame();
  EXPECT_NE(shown.find(" app.cdx.json · Tree "), std::string::npos) << shown;
  EXPECT_NE(shown.find("1 ● Broken 1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Rated for NIST in 2026 by an unreviewed catalogue: a hint, not an audit."), std::string::npos) << shown;

  to_the_asset();
  shown = frame();
  EXPECT_NE(shown.find("Source: Practical collisions since 2004"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Replace MD5 with SHA-256 (or SHA-384 under CNSA 2.0)."), std::string::npos) << shown;
  EXPECT_NE(shown.find("MD5  Broken"), std::string::npos) << shown;
  EXPECT_NE(shown.find("hash.c:7 ║"), std::string::npos) << shown;  // the place, at the right edge
  EXPECT_NE(shown.find("src/hash.c:7  ← Enter shows it"), std::string::npos) << shown;

  // Enter shows the file the asset was found in, in the panel.
  press(ChordKey::Kind::Enter);
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(app.panels().active_panel().path, root / "left" / "src");
}

// On an 80 × 24 terminal the details box is 74 columns wide: a long source
// breaks between words, its continuation starting at the box's edge.
TEST_F(BomScreenTest, ALongSourceInTheDetailsBreaksBetweenWords) {
  view_bill("AES-256-GCM");
  ASSERT_TRUE(showing_bom());
  to_the_asset();
  const std::string shown = frame(80, 24);
  EXPECT_NE(shown.find("║     Source: NIST SP 800-131A Rev. 2, Transitioning the Use of              ║ \n"
                       " ║ Cryptographic Algorithms and Key Lengths (2019)   "),
            std::string::npos)
      << shown;
}

// The view's keys wrap between keys: on a wide terminal and on an 80 × 24
// one, in the tree and in the sunburst, every key shows whole, the one that
// closes among them.
TEST_F(BomScreenTest, TheKeysWrapBetweenKeysAndEscCloseStaysWhole) {
  touch(root / "left" / "app.cdx.json",
        R"({"bomFormat":"CycloneDX","specVersion":"1.6","components":[)"
        R"({"type":"cryptographic-asset","name":"MD5","bom-ref":"a","cryptoProperties":{"assetType":"algorithm"}},)"
        R"({"type":"cryptographic-asset","name":"SHA-256","bom-ref":"b","cryptoProperties":{"assetType":"algorithm"}},)"
        R"({"type":"cryptographic-asset","name":"AES-128-GCM","bom-ref":"c","cryptoProperties":{"assetType":"algorithm"}}]})");
  cursor_on(0, root / "left", "app.cdx.json");
  press(KeyChord{ChordKey::f(3)});
  ASSERT_TRUE(showing_bom());
  for (const char* keys : {"tui.bom.keys", "tui.bom.sun_keys"}) {
    if (std::string_view(keys) == "tui.bom.sun_keys") press(ChordKey::Kind::Tab);
    for (const auto& [width, height] : {std::pair<std::uint16_t, std::uint16_t>{160, 50}, {80, 24}}) {
      const std::string shown = frame(width, height);
      const std::string all = tr(keys);
      for (std::size_t from = 0; from < all.size();) {
        const std::size_t to = std::min(all.find(" · ", from), all.size());
        const std::string key = all.substr(from, to - from);
        EXPECT_NE(shown.find(key), std::string::npos) << keys << " at " << width << ": " << key << "\n" << shown;
        from = to + std::string_view(" · ").size();
      }
    }
  }
}

TEST_F(BomScreenTest, EvidenceOutsideTheBillsFolderIsNeverOpened) {
  std::string text = bill("MD5");
  text.replace(text.find("src/hash.c"), 10, "../outside.c");
  touch(root / "left" / "app.cdx.json", text);
  touch(root / "outside.c", "md5();\n");
  cursor_on(0, root / "left", "app.cdx.json");
  press(KeyChord{ChordKey::f(3)});
  ASSERT_TRUE(showing_bom());
  press(ChordKey::Kind::End);
  press(ChordKey::Kind::Right);
  press(ChordKey::Kind::Down);
  EXPECT_NE(frame().find("../outside.c:7  (Not next to this BOM)"), std::string::npos) << frame();
  press(ChordKey::Kind::Enter);
  EXPECT_TRUE(showing_bom());
  EXPECT_EQ(app.panels().active_panel().path, root / "left");
}

TEST_F(BomScreenTest, ComparingWithTheOtherPanelsBillCountsTheChanges) {
  touch(root / "left" / "app.cdx.json", bill("MD5"));
  touch(root / "right" / "old" / "app.cdx.json", bill("SHA-256"));
  cursor_on(0, root / "left", "app.cdx.json");
  cursor_on(1, root / "right" / "old", "app.cdx.json");
  press(KeyChord{ChordKey::f(3)});
  ASSERT_TRUE(showing_bom());
  press(U'c');
  std::string shown = frame();
  EXPECT_NE(shown.find("Compared with old/app.cdx.json: 1 new risk · 0 fixed · 1 added · 0 worse · 0 better · 1 removed"),
            std::string::npos)
      << shown;
  press(U'c');  // c again stops comparing
  EXPECT_EQ(frame().find("Compared with"), std::string::npos);

  // Nothing usable in the other panel: the view says what to put there.
  app.panels()[1].entries.clear();
  press(U'c');
  EXPECT_NE(frame().find("Put an older version of this BOM under the cursor in the other panel"), std::string::npos);

  press(ChordKey::Kind::Tab);
  EXPECT_NE(frame().find(" app.cdx.json · Sunburst "), std::string::npos);
  EXPECT_NE(frame().find("▀"), std::string::npos);
}

TEST_F(BomScreenTest, FiltersAndGroupingChangeTheRows) {
  touch(root / "left" / "app.cdx.json", bill("MD5"));
  cursor_on(0, root / "left", "app.cdx.json");
  press(KeyChord{ChordKey::f(3)});
  ASSERT_TRUE(showing_bom());
  auto& view = app.screens().modal->as<modal::BomScreen>()->view;
  EXPECT_EQ(view.assessed.mode, bom::GroupingMode::Files);
  EXPECT_EQ(view.rows.size(), 3u);  // the root, src and hash.c
  // The search texts come with the bill, from its loading job: "/" and the
  // typed letters only filter.
  EXPECT_EQ(view.search_texts.size(), view.assessed.tree.parents.size());
  press(U'm');
  EXPECT_EQ(view.assessed.mode, bom::GroupingMode::Flat);
  EXPECT_EQ(view.search_texts.size(), view.assessed.tree.parents.size()) << "made again for the new grouping";
  EXPECT_NE(frame().find("Algorithms"), std::string::npos);
  press(U'h');
  press(U'6');  // only quantum-safe assets: none
  EXPECT_EQ(view.rows.size(), 1u);
  EXPECT_NE(frame().find("Nothing matches the filters."), std::string::npos);
  press(U'0');
  press(U'/');
  for (char32_t c : std::u32string(U"md5")) press(c);
  press(ChordKey::Kind::Enter);
  EXPECT_EQ(view.filters.search, "md5");
  EXPECT_EQ(view.rows.size(), 3u);
  press(U'0');
  press(U'/');
  for (char32_t c : std::u32string(U"HASH.C")) press(c);  // a place the asset was found in
  EXPECT_EQ(view.rows.size(), 3u);
  press(U'x');
  EXPECT_EQ(view.rows.size(), 1u);
  press(ChordKey::Kind::Enter);
  press(ChordKey::Kind::Esc);
  EXPECT_FALSE(app.screens().modal);
}

TEST_F(BomScreenTest, ABillThatCannotBeShownFallsBackToTheViewer) {
  touch(root / "left" / "bom.xml", "<!DOCTYPE x><bom/>");
  cursor_on(0, root / "left", "bom.xml");
  press(KeyChord{ChordKey::f(3)});
  ASSERT_TRUE(app.screens().modal && app.screens().modal->is<modal::ViewerScreen>());
  EXPECT_EQ(app.screens().modal->as<modal::ViewerScreen>()->viewer.notice,
            "This XML declares a DOCTYPE, which is refused for safety");

  // A pipe named like a bill: refused at once, never waited on.
  app.screens().modal.reset();
  ASSERT_EQ(::mkfifo((root / "left" / "x.cdx.json").c_str(), 0600), 0);
  cursor_on(0, root / "left", "x.cdx.json");
  press(KeyChord{ChordKey::f(3)});
  EXPECT_FALSE(showing_bom());
  ASSERT_TRUE(app.input().status_line);

  // With the setting off, a bill is just a file.
  app.screens().modal.reset();
  touch(root / "left" / "app.cdx.json", bill("MD5"));
  cursor_on(0, root / "left", "app.cdx.json");
  app.looks().config.bom_viewer = false;
  press(KeyChord{ChordKey::f(3)});
  EXPECT_FALSE(showing_bom());
}

// The bill is read on a job: the screen stays with the panels meanwhile,
// the status line says what is read, and Esc lets the read go so that
// nothing opens when it ends.
TEST_F(BomScreenTest, TheBillIsReadOnAJobThatEscLetsGo) {
  std::vector<std::function<void()>> held;
  app.jobs().set_launcher([&](std::function<void()> body) { held.push_back(std::move(body)); });
  touch(root / "left" / "app.cdx.json", bill("MD5"));
  cursor_on(0, root / "left", "app.cdx.json");

  for (const bool let_go : {true, false}) {
    SCOPED_TRACE(let_go ? "let go" : "read to the end");
    press(KeyChord{ChordKey::f(3)});
    ASSERT_EQ(held.size(), 1u);
    EXPECT_FALSE(app.screens().modal);
    EXPECT_EQ(app.input().status_line, "Reading app.cdx.json…");
    if (let_go) {
      press(ChordKey::Kind::Esc);
      EXPECT_FALSE(app.input().status_line);
    }
    held.front()();
    held.clear();
    app.jobs().pump(app);
    EXPECT_EQ(showing_bom(), !let_go);
  }
}

// Grouping anew and comparing read and rate whole bills, so they run on
// jobs of the view: the view keeps its keys and shows the result when it
// comes, and closing the view lets the run go.
TEST_F(BomScreenTest, GroupingAndComparingRunOnJobsOfTheView) {
  touch(root / "left" / "app.cdx.json", bill("MD5"));
  touch(root / "right" / "old" / "app.cdx.json", bill("SHA-256"));
  cursor_on(0, root / "left", "app.cdx.json");
  cursor_on(1, root / "right" / "old", "app.cdx.json");
  press(KeyChord{ChordKey::f(3)});
  ASSERT_TRUE(showing_bom());
  std::vector<std::function<void()>> held;
  app.jobs().set_launcher([&](std::function<void()> body) { held.push_back(std::move(body)); });
  const auto& view = app.screens().modal->as<modal::BomScreen>()->view;

  press(U'm');
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(view.assessed.mode, bom::GroupingMode::Files);
  press(U'h');  // other keys still answer
  held.front()();
  held.clear();
  app.jobs().pump(app);
  EXPECT_EQ(view.assessed.mode, bom::GroupingMode::Flat);
  EXPECT_TRUE(view.hide);

  press(U'c');
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(frame().find("Compared with"), std::string::npos);
  held.front()();
  held.clear();
  app.jobs().pump(app);
  EXPECT_NE(frame().find("Compared with old/app.cdx.json: 1 new risk"), std::string::npos) << frame();

  // Grouping anew keeps the comparison, made again for the new grouping.
  press(U'm');
  ASSERT_EQ(held.size(), 1u);
  held.front()();
  held.clear();
  app.jobs().pump(app);
  EXPECT_NE(view.assessed.mode, bom::GroupingMode::Flat);
  EXPECT_NE(frame().find("Compared with old/app.cdx.json: 1 new risk"), std::string::npos) << frame();

  // Closed while a run is out: nothing comes back to it.
  press(U'c');  // stops comparing at once
  press(U'c');
  ASSERT_EQ(held.size(), 1u);
  press(ChordKey::Kind::Esc);
  EXPECT_FALSE(app.screens().modal);
  held.front()();
  app.jobs().pump(app);
  EXPECT_FALSE(app.screens().modal);
}

// A bill of three groupings: the application depends on a library that
// provides MD5, found in src/hash.c; SHA-256 stands alone.
const char* const kGroupedBill = R"({"bomFormat":"CycloneDX","specVersion":"1.6",
  "metadata":{"component":{"type":"application","name":"app","bom-ref":"app"}},
  "components":[{"type":"library","name":"lib","bom-ref":"lib"},
    {"type":"cryptographic-asset","name":"MD5","bom-ref":"md5","cryptoProperties":{"assetType":"algorithm"},
     "evidence":{"occurrences":[{"location":"src/hash.c","line":7}]}},
    {"type":"cryptographic-asset","name":"SHA-256","bom-ref":"sha","cryptoProperties":{"assetType":"algorithm"}}],
  "dependencies":[{"ref":"app","dependsOn":["lib"]},{"ref":"lib","provides":["md5"]}]})";

// Grouping anew runs on a job: every key pressed before its result comes is
// kept, whatever it changed, and the view says that it groups meanwhile.
TEST_F(BomScreenTest, KeysPressedWhileTheBillIsGroupedAnewAllTakeEffect) {
  touch(root / "left" / "app.cdx.json", kGroupedBill);
  touch(root / "right" / "old" / "app.cdx.json", bill("SHA-256"));
  cursor_on(1, root / "right" / "old", "app.cdx.json");
  struct Case {
    const char* keys;  // pressed in one go, before any run's result comes
    bom::GroupingMode mode;
    std::size_t kind_filter = 0;
    bool hide = false;
    const char* search = "";
    const char* cursor = "app";  // the bom-ref of the item under the cursor
    bool compared = false;
  };
  using enum bom::GroupingMode;
  const Case cases[] = {
      {"m k h", Files, 1, true},
      {"m m", Flat},
      {"0 m m m / q 1", Dependencies, 0, false, "q1"},
      {"m m m m", Files},
      // The cursor stays on the item it was moved to, found in the new tree.
      {"m End", Files, 0, false, "", "sha"},
      {"End Up m Down Down", Files, 0, false, "", "sha"},
      // A comparison asked for meanwhile follows; c again lets it go.
      {"m c", Files, 0, false, "", "app", true},
      {"c m", Files, 0, false, "", "app", true},
      {"m c c", Files},
      {"c m c", Files},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    app.screens().modal.reset();
    run_jobs_inline();
    cursor_on(0, root / "left", "app.cdx.json");
    press(KeyChord{ChordKey::f(3)});
    ASSERT_TRUE(showing_bom());
    const auto& view = app.screens().modal->as<modal::BomScreen>()->view;
    ASSERT_EQ(view.assessed.mode, Dependencies);
    hold_jobs();
    for (std::string_view keys = c.keys; !keys.empty();) {
      const std::size_t space = std::min(keys.find(' '), keys.size());
      press(parse_key_chord(keys.substr(0, space)).value());
      keys.remove_prefix(std::min(space + 1, keys.size()));
    }
    if (!held.empty()) {
      EXPECT_NE(frame().find(tr("common.loading")), std::string::npos) << frame();
    }
    for (int runs = 0; !held.empty() && runs < 10; ++runs) {
      run_held();
      app.jobs().pump(app);
    }
    ASSERT_TRUE(held.empty());
    EXPECT_EQ(view.assessed.mode, c.mode);
    EXPECT_EQ(view.kind_filter, c.kind_filter);
    EXPECT_EQ(view.hide, c.hide);
    EXPECT_EQ(view.filters.search, c.search);
    EXPECT_EQ(bom::view_node(view, view.cursor.node).bom_ref, c.cursor);
    EXPECT_EQ(view.comparison.has_value(), c.compared);
    const std::string shown = frame();
    EXPECT_EQ(shown.find(tr("common.loading")), std::string::npos) << shown;
    EXPECT_NE(shown.find("m " + tr("bom.mode." + std::string(bom::grouping_mode_name(c.mode)))), std::string::npos)
        << shown;
    if (c.compared) {
      EXPECT_NE(shown.find("Compared with old/app.cdx.json:"), std::string::npos) << shown;
    }
  }
}

}  // namespace
}  // namespace quendral

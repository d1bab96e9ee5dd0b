// The Disk use section of Privacy and updates as the user reaches it: F9 →
// Disk use opens it on the places of the cache folder, measured on the
// screen's job; Delete asks before it clears one entry, Clear all clears
// what is built again (and with its ticks the unused models and what lies
// outside); each clearing touches only its own entries and is followed by a
// new measure; Enter shows an entry's place in the panel.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "app/commands/key_entry.h"
#include "app/dialogs/menu.h"
#include "app/settings/settings_hint.h"
#include "app/shell/panels.h"
#include "core/config/key_map.h"
#include "core/i18n/size_text.h"
#include "tests/settings/settings_support.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The Settings fixture with a cache folder laid out by the test, and no
// container runtime on PATH: the measure's second form adds no images.
struct DiskUseFixture : testing::SettingsFixture {
  DiskUseFixture() {
    fs::create_directories(dir / "bin");
    env.set("PATH", (dir / "bin").string());
    fs::create_directories(cache());
  }

  fs::path cache() const { return dir / "cache" / "quendral"; }

  // A file of `size` bytes at `path`, its folders made.
  static void lay_out(const fs::path& path, std::size_t size) {
    fs::create_directories(path.parent_path());
    testing::write_file(path, std::string(size, 'x'));
  }

  // The size the section shows for the entry, or none when it lists none.
  std::optional<std::uint64_t> shown_size(const std::string& id) {
    for (const SettingsRow& row : rows())
      if (row.kind == RowKind::DiskEntry && row.disk->id == id) return row.disk->size;
    return std::nullopt;
  }
  std::uint64_t row_size(const std::string& key) {
    for (const SettingsRow& row : rows())
      if (settings_row_key(row) == key) return row.size;
    return ~std::uint64_t{0};
  }
  std::string hint() { return hint_text(settings_hint(app, *screen(), rows())); }
  // The arrows down to the row of `key`.
  void arrows_to(const std::string& key) {
    for (int i = 0; i < 60 && cursor_key() != key; ++i) press("Down");
    ASSERT_EQ(cursor_key(), key);
  }
};

TEST(SettingsDiskUse, F9ListsDiskUseWhichOpensSettingsOnTheEntriesOfTheCacheFolder) {
  DiskUseFixture f;
  DiskUseFixture::lay_out(f.cache() / "previews" / "one" / "page.pdf", 3000);
  DiskUseFixture::lay_out(f.cache() / "previews" / "two" / "page.svg", 2000);
  DiskUseFixture::lay_out(f.cache() / "peek" / "4242" / "inner.txt", 700);
  Result<KeyMap> keys = build_key_map(f.app.looks().config.keys);
  ASSERT_TRUE(keys.ok());
  f.app.looks().key_map = std::move(*keys);

  handle_key_event(f.app, KeyChord{ChordKey::f(9)});
  auto* menu = f.app.screens().modal ? f.app.screens().modal->as<modal::Menu>() : nullptr;
  ASSERT_NE(menu, nullptr);
  f.type("disk use");
  ASSERT_EQ(menu->visible_rows().size(), 1u);
  EXPECT_EQ(menu->entries[menu->visible_rows()[0]].label, "Disk use");
  f.press("Enter");

  ASSERT_TRUE(f.screen());
  EXPECT_EQ(f.screen()->area, SettingsArea::Privacy);
  // The run loop measures nothing itself: the section says the list is
  // coming until the screen's job has it.
  EXPECT_EQ(f.cursor_key(), "info:Loading\u2026");
  ASSERT_EQ(f.bodies.size(), 1u);
  f.run_all();
  EXPECT_FALSE(f.screen()->disk_job);
  EXPECT_EQ(f.cursor_key(), "disk:store");  // the first entry, where the line stood
  EXPECT_EQ(f.shown_size("previews"), 5000u);
  EXPECT_EQ(f.shown_size("peek"), 700u);
  EXPECT_EQ(f.shown_size("store"), 0u);  // listed before it exists
  EXPECT_EQ(f.shown_size("inside"), std::nullopt);
  EXPECT_EQ(f.row_size("clear_all"), 5700u);

  const std::string screen = testing::buffer_text(f.draw(140, 60));
  EXPECT_NE(screen.find(" previews/ "), std::string::npos) << screen;
  EXPECT_NE(screen.find(format_size_with_units(5000) + "  made again the next time each file is shown"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Clear everything that can be built again (" + format_size_with_units(5700) + ")"),
            std::string::npos)
      << screen;
  f.arrows_to("disk:previews");
  EXPECT_EQ(f.hint(), "PDFs, SVGs and pages made by tools (LaTeX, LibreOffice, PlantUML, pandoc), one folder per file "
                      "and engine. Clearing it: made again the next time each file is shown \u00b7 " +
                          (f.cache() / "previews").string());
}

TEST(SettingsDiskUse, DeleteAsksThenClearsThatEntryAloneAndMeasuresAgain) {
  DiskUseFixture f;
  DiskUseFixture::lay_out(f.cache() / "previews" / "one" / "page.pdf", 3000);
  DiskUseFixture::lay_out(f.cache() / "previews" / "two" / "page.svg", 2000);
  DiskUseFixture::lay_out(f.cache() / "peek" / "4242" / "inner.txt", 700);
  DiskUseFixture::lay_out(f.cache() / "previews-of-mine" / "keep.pdf", 100);  // a name beside it
  DiskUseFixture::lay_out(f.cache() / "notes-of-mine.txt", 10);
  DiskUseFixture::lay_out(f.cache() / "models" / "old-model" / "weights.bin", 4000);
  open_settings_screen(f.app, "disk");  // quendral --settings=disk
  f.run_all();

  // An empty entry has nothing to clear.
  EXPECT_EQ(f.cursor_key(), "disk:store");
  f.press("Delete");
  EXPECT_TRUE(std::holds_alternative<edit::Browse>(f.screen()->edit));

  f.arrows_to("disk:previews");
  f.press("Delete");
  ASSERT_TRUE(std::holds_alternative<edit::ConfirmClear>(f.screen()->edit));
  EXPECT_EQ(f.hint(), "This goes: " + (f.cache() / "previews").string() + " (" + format_size_with_units(5000) +
                          ") \u00b7 made again the next time each file is shown. Enter clears it, Esc keeps it");
  f.type("x");  // any other key keeps the question
  ASSERT_TRUE(std::holds_alternative<edit::ConfirmClear>(f.screen()->edit));
  f.press("Esc");
  EXPECT_TRUE(std::holds_alternative<edit::Browse>(f.screen()->edit));
  EXPECT_TRUE(f.bodies.empty());
  EXPECT_TRUE(fs::exists(f.cache() / "previews" / "one" / "page.pdf"));

  f.press("Delete");
  f.press("Enter");
  EXPECT_EQ(f.screen()->message.value_or(""), "Clearing\u2026");
  ASSERT_EQ(f.bodies.size(), 1u);  // the clearing runs on the screen's job
  EXPECT_TRUE(fs::exists(f.cache() / "previews"));
  f.run_all();
  EXPECT_FALSE(fs::exists(f.cache() / "previews"));
  EXPECT_EQ(f.screen()->message.value_or(""), "previews/ cleared: " + format_size_with_units(5000) + " freed.");
  EXPECT_FALSE(f.screen()->message_is_error);
  for (const fs::path& kept : {f.cache() / "peek" / "4242" / "inner.txt", f.cache() / "previews-of-mine" / "keep.pdf",
                               f.cache() / "notes-of-mine.txt", f.cache() / "models" / "old-model" / "weights.bin"})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  // Measured again, as the section then shows it.
  ASSERT_EQ(f.bodies.size(), 1u);
  EXPECT_EQ(f.shown_size("previews"), 5000u);
  f.run_all();
  EXPECT_EQ(f.shown_size("previews"), 0u);
  EXPECT_EQ(f.shown_size("peek"), 700u);
  EXPECT_EQ(f.row_size("clear_all"), 700u);

  // A model goes through the models' own deletion, and the list after it.
  f.arrows_to("disk:old-model");
  f.press("Delete");
  f.press("Enter");
  f.run_all();
  EXPECT_FALSE(fs::exists(f.cache() / "models" / "old-model"));
  EXPECT_EQ(f.screen()->message.value_or(""), "Deleted old-model: " + format_size_with_units(4000) + " freed.");
  f.run_all();
  EXPECT_EQ(f.shown_size("old-model"), std::nullopt);
  EXPECT_TRUE(fs::exists(f.cache() / "notes-of-mine.txt"));
}

TEST(SettingsDiskUse, ClearAllTakesWhatIsBuiltAgainAndWithItsTicksTheModelsAndWhatLiesOutside) {
  DiskUseFixture f;
  DiskUseFixture::lay_out(f.cache() / "previews" / "one" / "page.pdf", 2000);
  DiskUseFixture::lay_out(f.cache() / "helper.log", 500);  // emptied only on its own
  DiskUseFixture::lay_out(f.cache() / "models" / "old-model" / "weights.bin", 3000);
  DiskUseFixture::lay_out(f.cache() / "notes-of-mine.txt", 10);
  const fs::path tex = f.dir / "tex-cache";
  DiskUseFixture::lay_out(tex / "pkg" / "latex.fmt", 1500);
  const fs::path elsewhere = f.dir / "tex-elsewhere";
  testing::write_file(f.cache() / "made-outside.txt", tex.string() + "\n" + elsewhere.string() + "\n");
  open_settings_screen(f.app, "disk");
  f.run_all();
  EXPECT_EQ(f.row_size("clear_all"), 2000u);
  EXPECT_EQ(f.row_size("tick:0"), 3000u);
  EXPECT_EQ(f.row_size("tick:1"), 1500u);
  EXPECT_EQ(f.shown_size("tectonic"), 1500u);

  // Without its ticks: what the program builds again on its own.
  f.arrows_to("clear_all");
  f.press("Enter");
  ASSERT_TRUE(std::holds_alternative<edit::ConfirmClear>(f.screen()->edit));
  EXPECT_EQ(f.hint(), "This goes: " + (f.cache() / "previews").string() + " (" + format_size_with_units(2000) +
                          ") \u00b7 made again the next time each file is shown. Enter clears it, Esc keeps it");
  f.press("Enter");
  f.run_all();
  EXPECT_EQ(f.screen()->message.value_or(""), "Cleared: " + format_size_with_units(2000) + " freed.");
  EXPECT_FALSE(fs::exists(f.cache() / "previews"));
  EXPECT_TRUE(fs::exists(f.cache() / "models" / "old-model" / "weights.bin"));
  EXPECT_TRUE(fs::exists(tex / "pkg" / "latex.fmt"));
  EXPECT_EQ(fs::file_size(f.cache() / "helper.log"), 500u);
  f.run_all();
  EXPECT_EQ(f.row_size("clear_all"), 0u);
  f.press("Enter");  // nothing left to clear asks nothing
  EXPECT_TRUE(std::holds_alternative<edit::Browse>(f.screen()->edit));

  // Both ticks, and a store the program cannot open: its failure is told,
  // the others are cleared all the same.
  testing::write_file(f.cache() / "search.db", std::string(4096, 'z'));
  f.press("Down");
  ASSERT_EQ(f.cursor_key(), "tick:0");
  f.type(" ");
  f.press("Down");
  ASSERT_EQ(f.cursor_key(), "tick:1");
  f.type(" ");
  EXPECT_TRUE(f.screen()->disk_also_models);
  EXPECT_TRUE(f.screen()->disk_also_outside);
  f.press("Up");
  f.press("Up");
  ASSERT_EQ(f.cursor_key(), "clear_all");
  EXPECT_EQ(f.row_size("clear_all"), 4500u);  // the store is not measured again yet
  f.press("Enter");
  const std::string question = f.hint();
  for (const fs::path& going : {f.cache() / "models" / "old-model", tex})
    EXPECT_NE(question.find(going.string() + " ("), std::string::npos) << question;
  f.press("Enter");
  f.run_all();
  EXPECT_TRUE(f.screen()->message_is_error);
  EXPECT_TRUE(f.screen()->message.value_or("").starts_with("search.db: ")) << f.screen()->message.value_or("");
  EXPECT_FALSE(fs::exists(f.cache() / "models" / "old-model"));
  EXPECT_FALSE(fs::exists(tex));
  EXPECT_EQ(testing::read_file(f.cache() / "made-outside.txt"), elsewhere.string() + "\n");
  EXPECT_EQ(fs::file_size(f.cache() / "helper.log"), 500u);
  EXPECT_TRUE(fs::exists(f.cache() / "notes-of-mine.txt"));
  f.run_all();
  EXPECT_EQ(f.shown_size("tectonic"), std::nullopt);
  EXPECT_EQ(f.shown_size("old-model"), std::nullopt);
  EXPECT_EQ(f.shown_size("store"), 4096u);
}

TEST(SettingsDiskUse, EnterShowsTheEntrysPlaceInThePanelAndClosesSettings) {
  DiskUseFixture f;
  DiskUseFixture::lay_out(f.cache() / "previews" / "one" / "page.pdf", 10);
  DiskUseFixture::lay_out(f.cache() / "helper.log", 10);
  for (const auto& [row, folder, item] :
       {std::tuple{"disk:previews", f.cache() / "previews", std::string()},
        std::tuple{"disk:log", f.cache(), std::string("helper.log")}}) {
    open_settings_screen(f.app, "disk");
    f.run_all();
    f.arrows_to(row);
    f.press("Enter");
    EXPECT_FALSE(f.screen()) << row;
    const Panel& panel = f.app.panels().active_panel();
    EXPECT_EQ(panel.path, folder) << row;
    if (!item.empty()) {
      f.run_all();  // the listing
      ASSERT_LT(panel.cursor, panel.entries.size()) << row;
      EXPECT_EQ(panel.entries[panel.cursor].name, item);
    }
  }
}

}  // namespace
}  // namespace quendral

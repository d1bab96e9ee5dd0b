#include "app/space/space_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/key_entry.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/job_pump.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/space/space_pane.h"
#include "app/term/buffer.h"
#include "app/term/screen.h"
#include "app/ui/frame.h"
#include "app/ui/modal_draw.h"
#include "core/config/config.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "core/i18n/language.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;

App app_with_default_keys() {
  Result<KeyMap> keys = build_key_map(default_key_table());
  EXPECT_TRUE(keys.ok());
  return App(Looks(default_config(), keys.ok() ? *keys : KeyMap{}));
}

PanelEntry entry_in(const fs::path& folder, std::string name, bool dir) {
  PanelEntry e;
  e.place = (folder / name).string();
  e.name = std::move(name);
  e.is_dir = dir;
  return e;
}

// The program with its default keys over a home folder of its own; job
// bodies wait until the test runs them, as a slow thread would.
class SpaceViewTest : public ::testing::Test {
 protected:
  SpaceViewTest() : app(app_with_default_keys()) {
    env.only_home(dir.path().string()).set("XDG_DATA_HOME", (dir / "data").string()).set("XDG_CACHE_HOME",
                                                                                          (dir / "cache").string());
    set_language("en-GB");
    app.jobs().set_launcher([this](std::function<void()> body) { bodies.push_back(std::move(body)); });
  }

  void sized(const fs::path& path, std::uintmax_t size) {
    fs::create_directories(path.parent_path());
    testing::write_file(path, "");
    fs::resize_file(path, size);
  }
  void press(const std::string& key) {
    Result<KeyChord> chord = parse_key_chord(key);
    ASSERT_TRUE(chord.ok()) << key;
    handle_key_event(app, *chord);
  }
  // One pass of the run loop's pump.
  void pump() {
    std::uint8_t helper_state = 0;
    pump_job_results(app, helper_state);
  }
  // Runs the waiting job bodies (and those they lead to), pumping after each round.
  void run_jobs() {
    for (int round = 0; round < 20 && !bodies.empty(); ++round) {
      std::vector<std::function<void()>> now = std::move(bodies);
      bodies.clear();
      for (auto& body : now) body();
      pump();
      pump();
    }
  }
  // Alt+U on the active panel's folder, measured to the end.
  void open_space_on(const fs::path& folder, PanelEntries entries = {}) {
    app.panels().active_panel().path = folder;
    app.panels().active_panel().entries = std::move(entries);
    press("Alt+U");
    run_jobs();
  }
  modal::SpaceView* view() {
    return app.screens().modal ? app.screens().modal->as<modal::SpaceView>() : nullptr;
  }
  term::Buffer draw(std::uint16_t width, std::uint16_t height) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    draw_dialog(buffer, buffer.area(), app, *app.screens().modal);
    return buffer;
  }
  static std::string row(const term::Buffer& buffer, std::uint16_t y, std::uint16_t from = 0) {
    std::string out;
    for (std::uint16_t x = from; x < buffer.area().width; ++x) out += buffer.at(x, y).symbol;
    return out;
  }

  ScratchDir dir;
  ScopedEnv env;
  App app;
  std::vector<std::function<void()>> bodies;
};

TEST_F(SpaceViewTest, MeasuresTheFolderUnderTheCursorOnlyWhenNothingIsMarked) {
  const fs::path here = dir / "here";
  sized(here / "sub" / "f", 1);
  sized(here / "file.txt", 1);
  const PanelEntries entries{entry_in(here, "..", true), entry_in(here, "sub", true),
                             entry_in(here, "file.txt", false)};
  struct Case {
    std::size_t cursor;
    bool marked;
    fs::path measured;
  } cases[] = {{1, false, here / "sub"}, {1, true, here}, {0, false, here}, {2, false, here}};
  for (const Case& c : cases) {
    app.screens().modal.reset();
    Panel& panel = app.panels().active_panel();
    panel.path = here;
    panel.entries = entries;
    panel.cursor = c.cursor;
    panel.marks.clear();
    if (c.marked) panel.marks.insert((here / "file.txt").string());
    press("Alt+U");
    ASSERT_NE(view(), nullptr) << c.cursor;
    EXPECT_EQ(view()->folder, c.measured.string()) << c.cursor << " " << c.marked;
    run_jobs();
  }
}

TEST_F(SpaceViewTest, RefusesAFolderInsideAnArchive) {
  testing::write_file(dir / "bundle.tar", std::string(1024, '\0'));
  app.panels().active_panel().path = dir / "bundle.tar" / "docs";
  press("Alt+U");
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(app.input().status_line,
            "Space shows folders on a disk, not inside an archive, a snapshot, a package or a git history");
}

TEST_F(SpaceViewTest, ShowsProgressWhileMeasuringAndEscStopsAndCloses) {
  sized(dir / "sp" / "a", 10);
  app.panels().active_panel().path = dir / "sp";
  press("Alt+U");
  ASSERT_NE(view(), nullptr);
  const std::shared_ptr<SpaceRun> run = view()->run;
  ASSERT_TRUE(run);
  const term::Buffer buffer = draw(80, 24);
  EXPECT_NE(row(buffer, 0).find(" Space: ~/sp "), std::string::npos) << row(buffer, 0);
  bool measuring = false;
  for (std::uint16_t y = 0; y < 24; ++y) measuring |= row(buffer, y).find("Measuring… 0 files, 0 B · ") != std::string::npos;
  EXPECT_TRUE(measuring);
  press("Esc");
  EXPECT_FALSE(app.screens().modal);
  EXPECT_TRUE(run->progress.stop.load());
}

TEST_F(SpaceViewTest, SplitsTheWidthBetweenMapAndSidePanel) {
  sized(dir / "sp" / "a.bin", 100);
  open_space_on(dir / "sp");
  ASSERT_NE(view(), nullptr);
  // The box leaves a column at each side, the border another: the inner
  // width W is the terminal's less four.
  struct Case {
    std::uint16_t terminal;
    std::uint16_t map;
  } cases[] = {{64, 35}, {204, 151}};
  for (const Case& c : cases) {
    const term::Buffer buffer = draw(c.terminal, 30);
    const std::uint16_t side_x = 2 + c.map + 1;
    EXPECT_EQ(row(buffer, 2, side_x).rfind(" By type │ Largest files", 0), 0u) << c.terminal << ": "
                                                                             << row(buffer, 2);
    EXPECT_EQ(buffer.at(side_x - 1, 2).symbol, " ");
    ASSERT_TRUE(view()->layout);
    EXPECT_EQ(view()->layout->map_width, c.map);
  }
}

TEST_F(SpaceViewTest, ByTypeRowsShowEachExtensionsShare) {
  sized(dir / "sp" / "film.mp4", 4260);
  sized(dir / "sp" / "paper.pdf", 523);
  sized(dir / "sp" / "note.txt", 5);
  sized(dir / "sp" / "rest.dat", 5212);
  open_space_on(dir / "sp");
  const term::Buffer buffer = draw(120, 40);
  // W = 116: the side panel takes 38 columns from column 80.
  auto row_of = [&](const std::string& extension) {
    for (std::uint16_t y = 3; y < 40; ++y)
      if (std::string r = row(buffer, y, 80); r.find(extension + " ") != std::string::npos) return r;
    return std::string();
  };
  struct Case {
    const char* extension;
    const char* share;
  } cases[] = {{".mp4", " 43% "}, {".pdf", " 5.2% "}, {".txt", "<0.1% "}, {".dat", " 52% "}};
  for (const Case& c : cases) EXPECT_NE(row_of(c.extension).find(c.share), std::string::npos) << row_of(c.extension);
}

TEST_F(SpaceViewTest, PagingThroughTheLargestFiles) {
  for (int i = 0; i < 120; ++i) sized(dir / "sp" / ("f" + std::to_string(i)), 1000 + i);
  open_space_on(dir / "sp");
  draw(120, 40);
  press("Tab");
  press("Tab");
  ASSERT_EQ(view()->focus, SpaceFocus::Largest);
  ASSERT_EQ(view()->layout->largest.size(), 100u);
  press("PageDown");
  EXPECT_EQ(view()->largest_cursor, 15u);
  press("PageDown");
  EXPECT_EQ(view()->largest_cursor, 30u);
  press("End");
  EXPECT_EQ(view()->largest_cursor, 99u);
  press("PageUp");
  EXPECT_EQ(view()->largest_cursor, 84u);
  press("Home");
  EXPECT_EQ(view()->largest_cursor, 0u);
  // The cursor's file is the largest, and the status line describes it.
  const term::Buffer buffer = draw(120, 40);
  EXPECT_NE(row(buffer, 37).find("/sp/f119  ·  1119 B  ·  Other"), std::string::npos) << row(buffer, 37);
}

TEST_F(SpaceViewTest, TabCyclesTheFocusAndTheSidePanelKeepsTheLastList) {
  sized(dir / "sp" / "a.bin", 100);
  open_space_on(dir / "sp");
  draw(120, 40);
  struct Step {
    const char* key;
    SpaceFocus focus;
    SpaceFocus shown;
  } steps[] = {{"Shift+Tab", SpaceFocus::Largest, SpaceFocus::Largest},
               {"Tab", SpaceFocus::Map, SpaceFocus::Largest},
               {"Tab", SpaceFocus::Types, SpaceFocus::Types},
               {"Shift+Tab", SpaceFocus::Map, SpaceFocus::Types}};
  for (const Step& step : steps) {
    press(step.key);
    EXPECT_EQ(view()->focus, step.focus) << step.key;
    EXPECT_EQ(view()->shown_list, step.shown) << step.key;
  }
  // "+" zooms only from the map.
  press("Tab");
  press("+");
  EXPECT_EQ(view()->zoom, 0u);
}

TEST_F(SpaceViewTest, LightingUpAnExtensionDimsEveryOtherCell) {
  sized(dir / "sp" / "big.mp4", 8000);
  sized(dir / "sp" / "doc.pdf", 2000);
  open_space_on(dir / "sp");
  auto has_background = [](const term::Buffer& buffer, term::Color colour) {
    for (const term::Cell& cell : buffer.cells())
      if (cell.bg == colour) return true;
    return false;
  };
  const term::Color pdf = term::Color::rgb(0x4e, 0xa8, 0xff);
  const term::Color pdf_dimmed = term::Color::rgb(23, 50, 76);
  term::Buffer buffer = draw(120, 40);
  EXPECT_TRUE(has_background(buffer, pdf));
  EXPECT_FALSE(has_background(buffer, pdf_dimmed));
  press("Tab");
  press("Enter");  // the first row, the largest: .mp4
  ASSERT_EQ(view()->highlight, std::optional<std::string>("mp4"));
  buffer = draw(120, 40);
  EXPECT_FALSE(has_background(buffer, pdf));
  EXPECT_TRUE(has_background(buffer, pdf_dimmed));
  press("Esc");
  ASSERT_NE(view(), nullptr);
  EXPECT_FALSE(view()->highlight);
  press("Esc");
  EXPECT_FALSE(app.screens().modal);
}

// The delete runs as a job once its question is answered: the view comes
// back only after that job has ended, with the file taken out of the map
// and no new measurement.
TEST_F(SpaceViewTest, DeletingTheSelectedFileBringsTheViewBackWithoutIt) {
  sized(dir / "sp" / "big.iso", 3 << 20);
  for (const char* name : {"a", "b", "c", "d"}) sized(dir / "sp" / name, 10);
  open_space_on(dir / "sp");
  term::Buffer buffer = draw(120, 40);
  EXPECT_NE(row(buffer, 0).find(" Space: ~/sp · 3.0 MB in 5 files "), std::string::npos) << row(buffer, 0);
  ASSERT_EQ(selected_path(*view()), std::optional<std::string>((dir / "sp" / "big.iso").string()));

  press("F8");
  ASSERT_FALSE(view());  // the delete question stands in front
  ASSERT_TRUE(app.screens().set_aside);
  press("Enter");
  pump();
  EXPECT_FALSE(app.screens().modal) << "back before the delete has run";
  run_jobs();
  ASSERT_NE(view(), nullptr);
  EXPECT_FALSE(fs::exists(dir / "sp" / "big.iso"));
  EXPECT_FALSE(view()->run);
  buffer = draw(120, 40);
  EXPECT_NE(row(buffer, 0).find(" Space: ~/sp · 40 B in 4 files "), std::string::npos) << row(buffer, 0);
  for (std::uint16_t y = 0; y < 40; ++y) EXPECT_EQ(row(buffer, y).find("Measuring"), std::string::npos);
}

TEST_F(SpaceViewTest, AnsweringNoLeavesTheMapAsItWas) {
  sized(dir / "sp" / "big.iso", 3 << 20);
  sized(dir / "sp" / "a", 10);
  open_space_on(dir / "sp");
  draw(120, 40);
  press("F8");
  press("Esc");
  pump();
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->tree->nodes[0].size, (3u << 20) + 10u);
  EXPECT_TRUE(fs::exists(dir / "sp" / "big.iso"));
}

TEST_F(SpaceViewTest, ZoomingInAndOutFollowsTheFolders) {
  sized(dir / "sp" / "deep" / "inner" / "file.bin", 5000);
  sized(dir / "sp" / "top.bin", 3000);
  open_space_on(dir / "sp");
  draw(120, 40);
  // The first cell that is not a frame: the deep file, inside two frames.
  ASSERT_EQ(selected_path(*view()), std::optional<std::string>((dir / "sp" / "deep" / "inner" / "file.bin").string()));
  press("+");
  const SpaceTree& tree = *view()->tree;
  EXPECT_EQ(path_of_node(tree, view()->zoom), (dir / "sp" / "deep").string());
  draw(120, 40);
  press("+");
  EXPECT_EQ(path_of_node(tree, view()->zoom), (dir / "sp" / "deep" / "inner").string());
  draw(120, 40);
  press("+");  // a file of the zoomed folder itself: nothing deeper
  EXPECT_EQ(path_of_node(tree, view()->zoom), (dir / "sp" / "deep" / "inner").string());
  press("Backspace");
  EXPECT_EQ(path_of_node(tree, view()->zoom), (dir / "sp" / "deep").string());
  press("-");
  EXPECT_EQ(view()->zoom, 0u);
}

// A big file beside folders of folders: right of it and below it lie the
// header rows of a folder and of the folder inside it, which no file tile
// covers. The arrows go on into those folders, and from the opening
// selection they reach every tile of the map.
TEST_F(SpaceViewTest, ArrowsReachEveryCellPastTheFoldersHeaders) {
  const fs::path space = dir / "space";
  sized(space / "huge.iso", 50u << 20);
  for (int d = 10; d < 22; ++d)
    for (int f = 0; f < 2; ++f)
      sized(space / ("dir" + std::to_string(d)) / ("sub" + std::to_string(d)) / ("f" + std::to_string(f) + ".dat"),
            (8000u << 10) + 1000u * f);
  using Cell = std::pair<SpaceIndex, std::uint8_t>;
  // The selection after opening the view and pressing `keys`.
  auto after = [&](const std::vector<std::string>& keys) {
    if (view()) press("Esc");
    open_space_on(space);
    draw(120, 40);
    for (const std::string& key : keys) press(key);
    return Cell{view()->selected_node, view()->selected_kind};
  };
  const Cell start = after({});
  ASSERT_EQ(selected_path(*view()), std::optional<std::string>((space / "huge.iso").string()));
  std::set<Cell> drawn;
  for (const SpaceCell& cell : view()->layout->cells)
    if (cell.kind != CellKind::Folder) drawn.insert({cell.node, static_cast<std::uint8_t>(cell.kind)});

  std::map<Cell, std::vector<std::string>> reached{{start, {}}};
  std::vector<Cell> queue{start};
  for (std::size_t at = 0; at < queue.size(); ++at)
    for (const char* key : {"Right", "Down", "Left", "Up"}) {
      std::vector<std::string> keys = reached[queue[at]];
      keys.push_back(key);
      const Cell next = after(keys);
      if (reached.emplace(next, keys).second) queue.push_back(next);
    }
  EXPECT_EQ(reached.size(), drawn.size());

  auto cell_of = [&](const Cell& at) {
    for (const SpaceCell& cell : view()->layout->cells)
      if (cell.node == at.first && static_cast<std::uint8_t>(cell.kind) == at.second) return cell;
    ADD_FAILURE() << "no cell of node " << at.first;
    return SpaceCell{};
  };
  const SpaceCell from = cell_of(start);
  // Right of the file and below it lie the folders' header rows.
  const SpaceCell right = cell_of(after({"Right"}));
  EXPECT_GE(right.x, from.x + from.w);
  const SpaceCell down = cell_of(after({"Down"}));
  EXPECT_GE(down.y, from.y + from.h);
  // Up from there climbs past the same headers back to the file.
  EXPECT_EQ(after({"Down", "Up"}), start);
  // The file lies in the map's top left corner.
  EXPECT_EQ(after({"Left"}), start);
  EXPECT_EQ(after({"Up"}), start);
}

// The box leaves a column free at each side of the screen: the panels,
// the command row and the key bar drawn behind the view show there no more.
TEST_F(SpaceViewTest, TheColumnsBesideTheBoxShowNothingOfThePanels) {
  sized(dir / "sp" / "big.mp4", 5u << 20);
  sized(dir / "sp" / "a.txt", 100);
  for (Panel& panel : app.panels()) panel.path = dir / "sp";
  open_space_on(dir / "sp", {entry_in(dir / "sp", "..", true), entry_in(dir / "sp", "a.txt", false)});
  ASSERT_NE(view(), nullptr);
  struct Size {
    std::uint16_t width, height;
  } sizes[] = {{80, 24}, {160, 50}};
  for (const Size& size : sizes) {
    term::Buffer buffer(term::Rect{0, 0, size.width, size.height});
    term::Frame frame(buffer, buffer.area());
    draw_screen(frame, app);
    const std::uint16_t last = size.width - 1;
    EXPECT_EQ(buffer.at(1, 0).symbol, "\u2554") << size.width;
    EXPECT_EQ(buffer.at(last - 1, size.height - 1).symbol, "\u255D") << size.width;
    std::string shown;  // the rows with anything in those columns
    for (std::uint16_t y = 0; y < size.height; ++y)
      if (buffer.at(0, y).symbol != " " || buffer.at(last, y).symbol != " ")
        shown += std::to_string(y) + ": " + buffer.row_text(y) + "\n";
    EXPECT_TRUE(shown.empty()) << size.width << "x" << size.height << ":\n" << shown;
  }
}

// A command run from the map that opens nothing (F4 on a file that is no
// text, F3 on a file gone since the measurement) brings the map back with
// the reason on its status row, where the hidden status line cannot say
// it; the reason stays whole when the path is too long for the row, and
// goes with the next key.
TEST_F(SpaceViewTest, ACommandThatOpensNothingSaysWhyOnTheStatusRow) {
  env.unset("VISUAL").unset("EDITOR");
  struct Case {
    const char* key;
    bool gone;
    const char* reason;
  } cases[] = {{"F4", false, "Not text: the built-in editor edits text files only."}, {"F3", true, "Not found"}};
  const fs::path big = dir / "sp" / "big.mp4";
  for (const Case& c : cases) {
    if (view()) press("Esc");
    sized(big, 5u << 20);
    sized(dir / "sp" / "a.txt", 100);
    open_space_on(dir / "sp");
    draw(120, 40);
    ASSERT_EQ(selected_path(*view()), std::optional<std::string>(big.string())) << c.key;
    if (c.gone) fs::remove(big);
    press(c.key);
    run_jobs();
    pump();
    ASSERT_NE(view(), nullptr) << c.key;
    // The status row is the third from the bottom.
    const std::string wide = row(draw(120, 40), 37);
    EXPECT_NE(wide.find(big.string() + ": " + c.reason), std::string::npos) << c.key << ": " << wide;
    const std::string narrow = row(draw(80, 24), 21);
    EXPECT_NE(narrow.find("big.mp4: " + std::string(c.reason)), std::string::npos) << c.key << ": " << narrow;
    press("Up");  // the file stays selected
    const std::string after = row(draw(120, 40), 37);
    EXPECT_EQ(after.find(c.reason), std::string::npos) << c.key << ": " << after;
    EXPECT_NE(after.find("big.mp4  ·  "), std::string::npos) << c.key << ": " << after;
  }
}

TEST(SpaceTexts, SharesAndLabels) {
  struct Share {
    double share;
    const char* text;
  } shares[] = {{0.0005, "<0.1%"}, {0.0523, "5.2%"}, {0.426, "43%"}, {0, "0%"}, {1, "100%"}};
  for (const Share& s : shares) EXPECT_EQ(share_text(s.share), s.text) << s.share;

  EXPECT_EQ(fit_label("movie.mkv 1.2 GB", std::string("movie.mkv"), 20), "movie.mkv 1.2 GB");
  EXPECT_EQ(fit_label("movie.mkv 1.2 GB", std::string("movie.mkv"), 10), "movie.mkv");
  EXPECT_EQ(fit_label("a-long-file-name.txt 3 KB", std::string("a-long-file-name.txt"), 12), "a-long-file…");
  EXPECT_EQ(fit_label("a-long-file-name.txt 3 KB", std::string("a-long-file-name.txt"), 8), std::nullopt);
}

}  // namespace
}  // namespace quendral

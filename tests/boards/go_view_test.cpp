// SGF files in the Go view as the user reaches them: Alt+K lists the games
// while a job reads the file, Enter loads one on a job and the keys walk its
// moves; the frame shows the table, the board and the panel beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/boards/go_view.h"
#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/term/buffer.h"
#include "core/config/theme.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

using testing_commands::CommandsTest;

class GoViewTest : public CommandsTest {
 protected:
  // Alt+K on the file; the table once the file has been read.
  void open(const std::string& name, const std::string& content) {
    touch(root / "left" / name, content);
    app.panels()[0].entries = {file(root / "left", name, content.size())};
    app.panels()[0].cursor = 0;
    run_action(app, Action::Chess);
    ASSERT_TRUE(pump_until([&] { return view() && go_view_snapshot(*view()).finished; }))
        << app.input().status_line.value_or("");
  }
  GoView* view() {
    auto& slot = app.screens().modal;
    auto* screen = slot ? slot->as<modal::GoScreen>() : nullptr;
    return screen ? &screen->view : nullptr;
  }
  void press(const std::string& key) {
    Result<KeyChord> chord = parse_key_chord(key);
    ASSERT_TRUE(chord.ok()) << key;
    route_dialog_key(app, *chord);
  }
  void settle() {
    ASSERT_TRUE(pump_until([&] { return !view() || (!view()->loading && !view()->load_wanted); }));
  }
  bool shows(const std::string& text, std::uint16_t width = 120, std::uint16_t height = 40) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    for (std::uint16_t y = 0; y < height; ++y)
      if (buffer.row_text(y).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(GoViewTest, OneGameStepsThroughItsMovesAndEscCloses) {
  run_jobs_inline();
  open("one.sgf", "(;SZ[9]PB[Kuro]PW[Shiro]RE[W+R];B[ee];W[ii])");
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(shows("Games: 1 of 1"));
  EXPECT_TRUE(shows("Enter open · ↑ ↓ choose · Esc close"));
  press("Enter");
  EXPECT_EQ(view()->message, "Loading…");
  settle();
  ASSERT_TRUE(view()->game);
  EXPECT_TRUE(shows("Kuro – Shiro  W+R"));
  EXPECT_TRUE(shows("Before the first move"));
  press("End");
  EXPECT_TRUE(shows("2 ○ J1  (move 2 of 2)"));
  EXPECT_TRUE(shows("Stones taken: Black 0 · White 0"));
  EXPECT_TRUE(shows("Black to move"));
  press("Left");
  EXPECT_TRUE(shows("1 ● E5  (move 1 of 2)"));
  press("Esc");  // one game: no list to go back to
  EXPECT_EQ(view(), nullptr);
}

TEST_F(GoViewTest, AGzipCollectionOpensAsAPlainOne) {
  run_jobs_inline();
  const std::filesystem::path plain = root / "right" / "games.sgf";
  testing::write_file(plain, "(;PB[Ann]PW[Ben];B[aa])\n(;SZ[9]PB[Kuro]PW[Shiro]RE[W+R];B[ee];W[ii])\n");
  const std::filesystem::path packed = root / "right" / "games.sgf.gz";
  ASSERT_EQ(std::system(("gzip -c '" + plain.string() + "' > '" + packed.string() + "'").c_str()), 0);
  open("games.sgf.gz", testing::read_file(packed));
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(shows("Games: 2 of 2"));
  press("Down");
  press("Enter");
  settle();
  ASSERT_TRUE(view()->game);
  EXPECT_TRUE(shows("Kuro – Shiro  W+R"));
  press("End");
  EXPECT_TRUE(shows("2 ○ J1  (move 2 of 2)"));
}

TEST_F(GoViewTest, ListOpensGamesAndVariations) {
  run_jobs_inline();
  open("two.sgf",
       "(;SZ[19:13]PB[Ann]PW[Ben]EV[Cup];B[aa](;W[bb])(;W[cc]))\n"
       "(;SZ[9]PB[Cy]PW[Di];B[ab];W[aa];B[ba])\n");
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(shows("Games: 2 of 2"));
  EXPECT_TRUE(shows("19×13"));
  press("Down");
  press("Enter");
  settle();
  ASSERT_TRUE(view()->game);
  EXPECT_EQ(view()->game_index, 1u);
  press("End");  // Black takes the corner stone
  EXPECT_TRUE(shows("Stones taken: Black 1 · White 0"));
  EXPECT_TRUE(shows("Game 2 of 2"));
  press("PageUp");
  settle();
  EXPECT_EQ(view()->game_index, 0u);
  press("Right");  // after B[aa] the two variations start
  EXPECT_TRUE(shows("Variations: A 2 ○ B12, B 2 ○ C11"));
  press("Right");
  press("Down");
  EXPECT_TRUE(shows("Variation 2 of 2"));
  press("Down");  // the last stays last
  EXPECT_TRUE(shows("Variation 2 of 2"));
  press("Esc");  // back to the list, on this game
  EXPECT_FALSE(view()->game);
  EXPECT_EQ(view()->list_cursor, 0u);
  press("Esc");
  EXPECT_EQ(view(), nullptr);
}

// The quit key closes the view from a game's board too, where Esc goes
// back to the list.
TEST_F(GoViewTest, QuitClosesTheViewFromAGame) {
  app.looks().key_map = build_key_map(default_key_table()).value();
  run_jobs_inline();
  open("quit.sgf", "(;SZ[9]PB[Ann]PW[Ben];B[aa])\n(;SZ[9]PB[Cy]PW[Di];B[ab])\n");
  ASSERT_NE(view(), nullptr);
  press("Enter");
  settle();
  ASSERT_TRUE(view()->game);
  press("F10");
  EXPECT_EQ(view(), nullptr);
}

// The file cut short from outside while its list is open: Enter on a game
// the cut went through, or one wholly past it, says the file changed
// rather than opening what is left of it as the game; the game before the
// cut still opens.
TEST_F(GoViewTest, AGameCutFromTheFileIsSaidToBeGone) {
  run_jobs_inline();
  const std::string first = "(;SZ[9]PB[Ann]PW[Ben];B[aa])\n";
  const std::string second = "(;SZ[9]PB[Cy]PW[Di];B[ab];W[aa];B[ba])\n";
  const struct {
    const char* what;
    std::size_t cut;
  } cuts[] = {{"through the game", first.size() + 25}, {"before the game", first.size() - 1}};
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.what);
    app.screens().modal.reset();
    ASSERT_NO_FATAL_FAILURE(open("cut.sgf", first + second));
    ASSERT_EQ(go_view_snapshot(*view()).games, 2u);
    std::filesystem::resize_file(root / "left" / "cut.sgf", c.cut);
    press("Down");
    press("Enter");
    settle();
    EXPECT_FALSE(view()->game);
    EXPECT_TRUE(shows("Game 2 could not be read: the file changed"));
    press("Up");
    press("Enter");
    settle();
    ASSERT_TRUE(view()->game);
    EXPECT_TRUE(shows("Ann – Ben"));
  }
}

TEST_F(GoViewTest, AHugeGameLoadsOnAJobWhileKeysAreAnswered) {
  std::string sgf = "(;SZ[19]";
  for (int i = 0; i < 150000; ++i) sgf += ";B[aa];W[bb]";
  sgf += ")(;SZ[9];B[ee])";
  open("big.sgf", sgf);
  ASSERT_NE(view(), nullptr);
  press("Enter");
  EXPECT_EQ(view()->message, "Loading…");
  press("Down");  // answered while the game loads
  press("Up");
  EXPECT_EQ(view()->list_cursor, 0u);
  EXPECT_TRUE(view()->loading || view()->load_wanted || view()->game);
  settle();
  ASSERT_TRUE(view()->game);
  EXPECT_TRUE(shows("Only the first 25"));  // of the 300,001 nodes
}

TEST_F(GoViewTest, EscOnTheListClosesWhileAGameLoads) {
  std::string sgf = "(;SZ[19]";
  for (int i = 0; i < 50000; ++i) sgf += ";B[aa];W[bb]";
  sgf += ")(;SZ[9])";
  open("esc.sgf", sgf);
  ASSERT_NE(view(), nullptr);
  press("Enter");
  press("Esc");
  EXPECT_EQ(view(), nullptr);
}

TEST_F(GoViewTest, StonesInPointBlocksAreDiscsInTheirSidesInk) {
  run_jobs_inline();
  // Black on C7 and E5, White on G3 and G7: four star points with all four
  // lines; Black's last move in the corner J1.
  open("stones.sgf", "(;SZ[9];B[cc];W[gg];B[ee];W[gc];B[ii])");
  ASSERT_NE(view(), nullptr);
  press("Enter");
  settle();
  ASSERT_TRUE(view()->game);
  press("End");
  view()->level = GlyphLevel::Quadrants;
  term::Buffer buffer(term::Rect{0, 0, 120, 40});
  draw_go_board(*view(), buffer, Theme{}, buffer.area());
  // At 120 × 40 a 9 × 9 board has points of 7 × 3 cells from column 4, row 1.
  ASSERT_EQ(go_point_size(120, 40, 9, 9, GlyphLevel::Quadrants), 3);
  struct Block {
    std::vector<std::string> symbols;
    std::vector<term::Color> colours;
    bool operator==(const Block&) const = default;
  };
  const auto block = [&](int x, int y) {
    Block b;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 7; ++c) {
        const term::Cell& cell = buffer.at(static_cast<std::uint16_t>(4 + x * 7 + c), static_cast<std::uint16_t>(1 + y * 3 + r));
        b.symbols.emplace_back(cell.symbol.view());
        b.colours.push_back(cell.fg);
        b.colours.push_back(cell.bg);
      }
    return b;
  };
  const auto has = [](const Block& b, term::Color colour) {
    return std::find(b.colours.begin(), b.colours.end(), colour) != b.colours.end();
  };
  const term::Color light = term::Color::rgb(244, 241, 234), dark = term::Color::rgb(22, 22, 22);
  const Block black = block(2, 2), white = block(6, 6);
  EXPECT_EQ(block(4, 4), black);
  EXPECT_EQ(block(6, 2), white);
  EXPECT_TRUE(has(black, dark));
  EXPECT_FALSE(has(black, light));
  EXPECT_TRUE(has(white, light));
  EXPECT_FALSE(has(white, dark));
  // The last move carries the red dot on its black disc; an empty point
  // has no ink at all.
  const Block last = block(8, 8);
  EXPECT_TRUE(has(last, dark));
  EXPECT_TRUE(has(last, term::Color::rgb(200, 30, 30)));
  const Block empty = block(4, 6);
  EXPECT_FALSE(has(empty, dark) || has(empty, light));
}

TEST(GoLayout, TableColumnsAndPointBlocksFollowTheArea) {
  struct Widths {
    std::size_t width, room, player, event;
  };
  for (const Widths w : {Widths{74, 11, 6, 4}, Widths{194, 131, 39, 53}, Widths{40, 0, 6, 4}}) {
    const GoTableWidths got = go_table_widths(w.width);
    EXPECT_EQ(got.room, w.room) << w.width;
    EXPECT_EQ(got.player, w.player) << w.width;
    EXPECT_EQ(got.event, w.event) << w.width;
  }
  EXPECT_EQ(go_point_size(80, 40, 19, 19, GlyphLevel::Quadrants), 0);  // compact
  EXPECT_EQ(go_point_size(200, 60, 9, 9, GlyphLevel::Quadrants), 5);   // 6 made odd
  EXPECT_EQ(go_point_size(200, 60, 9, 9, GlyphLevel::Figurines), 0);
}

}  // namespace
}  // namespace quendral

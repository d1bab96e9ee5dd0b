// Draughts, shogi, xiangqi and bridge files in the board view as the user
// reaches them: Alt+K lists the games, Enter puts one on its own board, and
// the arrows step through it. Also the sizes each board takes in an area.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/boards/board_screen.h"
#include "app/boards/game_boards.h"
#include "app/boards/game_list_state.h"
#include "app/boards/go_view.h"
#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/commands/key_entry.h"
#include "app/editor/editor_screen.h"
#include "app/help/features_overlay.h"
#include "app/term/buffer.h"
#include "app/viewer/viewer_screen.h"
#include "core/base/utf8.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "tests/boards/board_view_fixture.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing_commands::CommandsTest;

class GameBoardsTest : public testing_boards::BoardViewFixture {
 protected:
  GameBoardsTest() : BoardViewFixture(testing_boards::program_views()) {}
  void SetUp() override {
    CommandsTest::SetUp();
    run_jobs_inline();
  }
  // Alt+K on the file, then Enter on its first game.
  void open_game(const std::string& name, const std::string& content) {
    touch(root / "left" / name, content);
    app.panels()[0].entries = {file(root / "left", name, content.size())};
    app.panels()[0].cursor = 0;
    run_action(app, Action::Chess);
    ASSERT_TRUE(pump_until([&] { return view() && view()->list && view()->list->progress.done; }))
        << app.input().status_line.value_or("");
    press("Enter");
    ASSERT_TRUE(pump_until([&] { return view()->game && !view()->list->loading && !view()->list->load_wanted; }));
  }
  // The rows of the board's area of `width` × `height` (the frame around it
  // takes two columns on each side and two rows above and below).
  std::vector<std::string> frame(std::uint16_t width, std::uint16_t height) {
    term::Buffer buffer(term::Rect{0, 0, static_cast<std::uint16_t>(width + 4), static_cast<std::uint16_t>(height + 4)});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::vector<std::string> rows;
    for (std::uint16_t y = 1; y <= height; ++y) {
      std::string row;
      for (std::uint16_t x = 2; x < width + 2; ++x) row += buffer.at(x, y).symbol;
      rows.push_back(std::move(row));
    }
    return rows;
  }
  // The symbols of `n` cells of row `y` from column `x` of the board's area
  // (the right halves of wide characters add nothing).
  std::string cells(std::uint16_t width, std::uint16_t height, std::uint16_t x, std::uint16_t y, std::uint16_t n) {
    term::Buffer buffer(term::Rect{0, 0, static_cast<std::uint16_t>(width + 4), static_cast<std::uint16_t>(height + 4)});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::string out;
    for (std::uint16_t i = 0; i < n; ++i) out += buffer.at(static_cast<std::uint16_t>(x + 2 + i), y + 1).symbol;
    return out;
  }
  bool starts_a_row(const std::string& text, std::uint16_t width = 120, std::uint16_t height = 36) {
    const auto rows = frame(width, height);
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.starts_with(text); });
  }
  bool shows(const std::string& text, std::uint16_t width = 116, std::uint16_t height = 36) {
    const auto rows = frame(width, height);
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(text) != std::string::npos; });
  }
};

// F3 opens the board of every kind of games file, as Alt+K does, rather
// than the plain viewer.
TEST_F(GameBoardsTest, ViewingAGamesFileOpensItsBoard) {
  const struct {
    const char* name;
    const char* content;
  } files[] = {
      {"g.sgf", "(;SZ[9]PB[Kuro]PW[Shiro];B[ee];W[ii])"},
      {"g.kif", "先手：Alpha\n後手：Beta\n手数----指手---------消費時間--\n   1 ７六歩(77)   ( 0:01/00:00:01)\n"},
      {"g.csa", "V2.2\nN+Alpha\nN-Beta\nPI\n+\n+7776FU\n-3334FU\n"},
      {"g.pdn", "[White \"Ada\"]\n[Black \"Bo\"]\n[GameType \"20\"]\n\n1. 32-28 19-23 *\n"},
      {"g.pbn", "[Board \"7\"]\n[Dealer \"N\"]\n"
                "[Deal \"N:AKQJ.AKQ.AKQ.AKQ T987.JT9.JT9.JT9 6543.876.876.876 2.5432.5432.5432\"]\n*\n"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    touch(root / "left" / f.name, f.content);
    app.panels()[0].entries = {file(root / "left", f.name, std::string_view(f.content).size())};
    app.panels()[0].cursor = 0;
    app.screens().modal.reset();
    run_action(app, Action::View);
    const bool go = std::string_view(f.name).ends_with(".sgf");
    EXPECT_TRUE(pump_until([&] {
      auto& slot = app.screens().modal;
      if (go) return slot && slot->as<modal::GoScreen>() != nullptr;
      return view() && view()->path == (root / "left" / f.name).string();
    })) << app.input().status_line.value_or("");
  }
}

// F1 over a board opens the help of its own game, and what that help says
// of reading the file as text holds: F3 opens the board, F4 the text.
TEST_F(GameBoardsTest, HelpOverEachBoardIsItsGamesAndNamesTheKeyThatShowsTheText) {
  const struct {
    const char* name;
    const char* content;
    const char* title;
    const char* answer;
  } files[] = {
      {"g.pgn", "[White \"Ida\"]\n\n1. e4 e5 *\n", "Chess games",
       "They are listed beside the board; F4 on the file opens it as text."},
      {"x.pgn", "[Variant \"xiangqi\"]\n[Red \"Ann\"]\n\n1. h2e2 h9g7 *\n", "Xiangqi",
       "Press F4 on the file: it opens as text."},
      {"g.pdn", "[White \"Ada\"]\n[GameType \"20\"]\n\n1. 32-28 19-23 *\n", "Draughts",
       "Press F4 on the file: it opens as text."},
      {"g.kif", "先手：Alpha\n後手：Beta\n手数----指手---------消費時間--\n   1 ７六歩(77)   ( 0:01/00:00:01)\n", "Shogi",
       "Press F4 on the file: it opens as text."},
      {"g.pbn", "[Board \"7\"]\n[Dealer \"N\"]\n"
                "[Deal \"N:AKQJ.AKQ.AKQ.AKQ T987.JT9.JT9.JT9 6543.876.876.876 2.5432.5432.5432\"]\n*\n",
       "Bridge", "Press F4 on the file: it opens as text."},
      {"g.sgf", "(;SZ[9]PB[Kuro]PW[Shiro];B[ee];W[ii])", "Go games", "Press F4 on the file: it opens as text."},
  };
  app.looks().key_map = build_key_map(default_key_table()).value();
  const auto screen_text = [&] {
    term::Buffer buffer(term::Rect{0, 0, 160, 50});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::string text;
    for (std::uint16_t y = 0; y < 50; ++y) text += buffer.row_text(y) + "\n";
    return text;
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    touch(root / "left" / f.name, f.content);
    app.panels()[0].entries = {file(root / "left", f.name, std::string_view(f.content).size())};
    app.panels()[0].cursor = 0;
    app.screens().modal.reset();
    run_action(app, Action::View);
    ASSERT_TRUE(pump_until([&] {
      auto& slot = app.screens().modal;
      return slot && (slot->as<modal::GoScreen>() || (view() && view()->list && view()->list->progress.done));
    })) << app.input().status_line.value_or("");
    press("F1");
    const std::string help = screen_text();
    EXPECT_NE(help.find(f.title), std::string::npos) << help;
    EXPECT_NE(help.find(f.answer), std::string::npos) << help;
    EXPECT_EQ(help.find("Press F3"), std::string::npos) << help;
    press("Esc");  // back on the board
    EXPECT_TRUE(app.screens().modal && !app.screens().modal->is<modal::Features>());

    app.screens().modal.reset();
    run_action(app, Action::Edit);
    ASSERT_TRUE(pump_until([&] { return app.screens().modal && app.screens().modal->is<modal::EditorScreen>(); }))
        << app.input().status_line.value_or("");
    EXPECT_NE(screen_text().find(std::string_view(f.content).substr(0, 8)), std::string::npos) << screen_text();
  }
}

TEST_F(GameBoardsTest, DraughtsShowsItsVariantNumbersAndMoves) {
  open_game("g.pdn", "[Event \"Club\"]\n[GameType \"20\"]\n[White \"Ada\"]\n[Black \"Bo\"]\n\n1. 32-28 19-23 *\n");
  view()->pictures = GlyphLevel::Quadrants;
  EXPECT_TRUE(shows("International draughts, 10×10", 100));
  EXPECT_TRUE(shows("White to move", 100));
  // Squares 6 × 3, the board 60 wide: the empty square 21 is numbered in the
  // first line of the fifth row, the side panel starts two columns after.
  EXPECT_EQ(cells(100, 40, 6, 12, 2), "21");
  EXPECT_EQ(cells(100, 40, 62, 0, 3), "Ada");
  press("Right");  // 32-28 empties square 32
  EXPECT_EQ(cells(100, 40, 18, 18, 2), "32");
  EXPECT_TRUE(shows("Black to move", 100));
  press("f");  // flipped: square 32 turns round the middle, its number kept
  EXPECT_EQ(cells(100, 40, 36, 9, 2), "32");
}

TEST_F(GameBoardsTest, DraughtsPiecesAreMosaicsOfTheirPictures) {
  open_game("g.pdn", "[GameType \"20\"]\n[White \"Ada\"]\n[Black \"Bo\"]\n\n1. 32-28 *\n");
  view()->pictures = GlyphLevel::Quadrants;
  // At 100 × 40 the squares are 6 × 3: Black's men fill the first four rows
  // (lines 0 to 11), White's the last four (18 to 29), drawn in block
  // characters with the ink of their pictures; the two rows between are bare.
  term::Buffer buffer(term::Rect{0, 0, 104, 44});
  app.screens().modal->screen().draw(buffer, buffer.area(), app);
  const term::Color light = term::Color::rgb(244, 241, 234), dark = term::Color::rgb(22, 22, 22);
  struct Ink {
    std::size_t blocks = 0, light = 0, dark = 0;
  };
  const auto ink_of = [&](std::uint16_t first, std::uint16_t last) {
    Ink ink;
    for (std::uint16_t y = first; y <= last; ++y)
      for (std::uint16_t x = 0; x < 60; ++x) {
        const term::Cell& cell = buffer.at(static_cast<std::uint16_t>(x + 2), static_cast<std::uint16_t>(y + 1));
        const std::u32string symbol = to_code_points(cell.symbol);
        if (symbol.size() == 1 && symbol[0] >= U'\u2580' && symbol[0] <= U'\u259F') ++ink.blocks;
        for (const term::Color& c : {cell.fg, cell.bg}) {
          if (c == light) ++ink.light;
          if (c == dark) ++ink.dark;
        }
      }
    return ink;
  };
  const Ink black = ink_of(0, 11), bare = ink_of(12, 17), white = ink_of(18, 29);
  // The white men are light inside their dark outlines; the black men are
  // dark through.
  EXPECT_GT(black.blocks, 20 * 4u);
  EXPECT_GT(white.blocks, 20 * 4u);
  EXPECT_GT(black.dark, black.light * 3) << black.dark << " " << black.light;
  EXPECT_GT(white.light, black.light * 3) << white.light << " " << black.light;
  EXPECT_EQ(bare.light + bare.dark, 0u);
  EXPECT_FALSE(shows("\u25CF", 100, 40));
  // With no room for drawn pieces, one figurine a square.
  EXPECT_TRUE(shows("\u25CF", 60, 25));
}

TEST_F(GameBoardsTest, ShogiShowsHandsAndWhoseMoveItIs) {
  open_game("g.kif",
            "先手：Alpha\n後手：Beta\n手数----指手---------消費時間--\n"
            "   1 ７六歩(77)   ( 0:01/00:00:01)\n   2 ３四歩(33)   ( 0:01/00:00:01)\n"
            "   3 ２二角成(88)   ( 0:01/00:00:01)\n");
  view()->pictures = GlyphLevel::Figurines;
  EXPECT_TRUE(shows("Sente (▲) to move", 80, 30));
  EXPECT_TRUE(shows("Gote in hand: –", 80, 30));
  EXPECT_TRUE(shows("Sente in hand: –", 80, 30));
  // Letters: gote's pieces carry "v", the files run ９ to １.
  auto rows = frame(80, 30);
  EXPECT_NE(rows[1].find("９"), std::string::npos);
  EXPECT_LT(rows[1].find("９"), rows[1].find("１"));
  EXPECT_NE(rows[2].find("v香"), std::string::npos);
  press("End");  // the bishop takes the bishop and promotes
  EXPECT_TRUE(shows("Gote (△) to move", 80, 30));
  EXPECT_TRUE(shows("Sente in hand: 角", 80, 30));
  EXPECT_TRUE(shows("馬", 80, 30));
  press("f");  // flipped: sente's hand on top, its pieces marked
  rows = frame(80, 30);
  EXPECT_NE(rows[0].find("Sente in hand: 角"), std::string::npos);
  EXPECT_LT(rows[1].find("１"), rows[1].find("９"));
  EXPECT_NE(rows[2].find("v香"), std::string::npos);
}

TEST_F(GameBoardsTest, XiangqiNumbersItsFilesOnBothEdges) {
  open_game("x.pgn", "[Event \"Cup\"]\n[Variant \"xiangqi\"]\n[Red \"Ann\"]\n[Black \"Bea\"]\n\n1. h2e2 h9g7 *\n");
  view()->pictures = GlyphLevel::Quadrants;
  auto rows = frame(100, 40);  // cells of 2: letters
  EXPECT_EQ(rows[0].substr(0, 18), "1 2 3 4 5 6 7 8 9 ");
  EXPECT_NE(rows[12].find("九"), std::string::npos);
  EXPECT_NE(rows[6].find("楚"), std::string::npos);  // the river after the fifth rank
  EXPECT_NE(rows[1].find("車"), std::string::npos);
  EXPECT_TRUE(shows("Red to move", 100));
  EXPECT_TRUE(shows("Ann – Bea", 100));
  press("Right");
  EXPECT_TRUE(shows("Black to move", 100));
  press("f");
  rows = frame(100, 40);
  EXPECT_EQ(rows[0].find("一"), 0u);
  EXPECT_EQ(rows[12].substr(0, 18), "9 8 7 6 5 4 3 2 1 ");
  EXPECT_NE(rows[1].find("俥"), std::string::npos);  // red at the top now
  // A wider area draws the points as cells with the numbers centred.
  EXPECT_EQ(cells(160, 60, 0, 0, 11), "    一     ");
}

// A DhtmlXQ record, the page of a xiangqi web board, is known by its first
// bytes, also under no extension: F3 and Alt+K open it on the board at the
// record's first position, also from inside an archive, and a chess book
// beside it has nothing to offer the xiangqi board.
TEST_F(GameBoardsTest, DhtmlXQRecordOpensOnItsBoard) {
  testing::ScopedEnv env;
  env.set("XDG_CACHE_HOME", (root / "cache").string());  // the archive member's copy
  app.looks().key_map = build_key_map(default_key_table()).value();
  const std::string page =
      "[DhtmlXQ]\n[DhtmlXQ_title]Cup[/DhtmlXQ_title]\n[DhtmlXQ_red]Ann[/DhtmlXQ_red]\n"
      "[DhtmlXQ_black]Bea[/DhtmlXQ_black]\n"
      "[DhtmlXQ_binit]8979695949392919097717866646260600102030405060708012720323436383[/DhtmlXQ_binit]\n"
      "[DhtmlXQ_movelist]77471022[/DhtmlXQ_movelist]\n[/DhtmlXQ]\n";
  // A Polyglot book of one entry (e2e4), found beside the record.
  touch(root / "left" / "b.bin", std::string("\0\0\0\0\0\0\0\x01\x03\x1c\0\x01\0\0\0\0", 16));
  touch(root / "src" / "dh.che", page);
  touch(root / "src" / "dhq", page);
  const std::string make =
      "tar -C '" + (root / "src").string() + "' -cf '" + (root / "left" / "pack.tar").string() + "' dh.che dhq";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const struct {
    std::filesystem::path folder;
    const char* name;
    const char* key;
  } cases[] = {
      {root / "left", "dh.che", "F3"},
      {root / "left", "dhq", "F3"},
      {root / "left", "dh.che", "Alt+K"},
      {root / "left", "dhq", "Alt+K"},
      {root / "left" / "pack.tar", "dh.che", "F3"},
      {root / "left" / "pack.tar", "dh.che", "Alt+K"},
      {root / "left" / "pack.tar", "dhq", "Alt+K"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + c.folder.filename().string() + ", " + c.key);
    if (c.folder == root / "left") touch(c.folder / c.name, page);
    app.panels()[0].path = c.folder;
    app.panels()[0].entries = {file(c.folder, c.name, page.size())};
    app.panels()[0].cursor = 0;
    app.screens().modal.reset();
    app.input().status_line.reset();
    handle_key_event(app, *parse_key_chord(c.key));
    ASSERT_TRUE(pump_until([&] {
      const auto& status = app.input().status_line;
      return app.screens().modal.has_value() || (status && !status->starts_with("Reading"));
    }));
    if (!view() || !view()->list) {
      ADD_FAILURE() << "no list of games: " << app.input().status_line.value_or("");
      continue;
    }
    EXPECT_EQ(view()->kind, GameFileKind::Xiangqi);
    EXPECT_FALSE(view()->book_path) << *view()->book_path;
    ASSERT_TRUE(pump_until([&] { return view()->list->progress.done; }));
    ASSERT_EQ(view()->list->shown.size(), 1u);
    press("Enter");
    ASSERT_TRUE(pump_until([&] { return view()->game && !view()->list->loading && !view()->list->load_wanted; }));
    view()->pictures = GlyphLevel::Quadrants;
    EXPECT_TRUE(shows("Red to move", 100));
    EXPECT_TRUE(shows("Ann – Bea", 100));
    EXPECT_FALSE(shows("b.bin", 100));
    const std::string steps[] = {
        "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w",
        "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C2C4/9/RNBAKABNR b",  // h2e2
        "r1bakabnr/9/1cn4c1/p1p1p1p1p/9/9/P1P1P1P1P/1C2C4/9/RNBAKABNR w",  // b9c7
    };
    for (const std::string& fen : steps) {
      const auto shown = shown_position(*view());
      ASSERT_TRUE(shown);
      EXPECT_TRUE(shown->fen.starts_with(fen)) << shown->fen;
      press("Right");
    }
  }
}

// A web page is no games file by its extension, whatever it holds: Alt+K
// says so and F3 shows its text.
TEST_F(GameBoardsTest, AWebPageOfADhtmlXQRecordIsNoGamesFile) {
  const std::string page = "[DhtmlXQ]\n[DhtmlXQ_movelist]77471022[/DhtmlXQ_movelist]\n[/DhtmlXQ]\n";
  app.looks().key_map = build_key_map(default_key_table()).value();
  touch(root / "left" / "dh.html", page);
  app.panels()[0].entries = {file(root / "left", "dh.html", page.size())};
  app.panels()[0].cursor = 0;
  handle_key_event(app, *parse_key_chord("Alt+K"));
  EXPECT_EQ(app.input().status_line,
            "Not a games file: Open games works on PGN, PDN, KIF, CSA, PBN, EPD, FEN and SGF files and Polyglot books");
  EXPECT_FALSE(app.screens().modal);
  handle_key_event(app, *parse_key_chord("F3"));
  ASSERT_TRUE(pump_until([&] { return app.screens().modal.has_value(); })) << app.input().status_line.value_or("");
  EXPECT_TRUE(app.screens().modal->is<modal::ViewerScreen>());
}

// What an archive member whose name may be a book's or a DhtmlXQ record's
// holds is known only from its copy: Alt+K opens a book on the board, and a
// text of notes hears that it is no games file rather than a board of its
// lines.
TEST_F(GameBoardsTest, AltKOnAnArchiveMemberAsksItsCopy) {
  testing::ScopedEnv env;
  env.set("XDG_CACHE_HOME", (root / "cache").string());  // the members' copies
  app.looks().key_map = build_key_map(default_key_table()).value();
  touch(root / "src" / "b.bin", std::string("\0\0\0\0\0\0\0\x01\x03\x1c\0\x01\0\0\0\0", 16));
  touch(root / "src" / "notes.txt", "Bring the board on Friday.\n");
  const std::string make = "tar -C '" + (root / "src").string() + "' -cf '" + (root / "left" / "pack.tar").string() +
                           "' b.bin notes.txt";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const struct {
    const char* name;
    bool book;
  } cases[] = {{"b.bin", true}, {"notes.txt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.panels()[0].path = root / "left" / "pack.tar";
    app.panels()[0].entries = {file(app.panels()[0].path, c.name)};
    app.panels()[0].cursor = 0;
    app.screens().modal.reset();
    app.input().status_line.reset();
    handle_key_event(app, *parse_key_chord("Alt+K"));
    ASSERT_TRUE(pump_until([&] {
      const auto& status = app.input().status_line;
      return app.screens().modal.has_value() || (status && !status->starts_with("Reading"));
    }));
    if (c.book) {
      ASSERT_TRUE(view()) << app.input().status_line.value_or("");
      EXPECT_TRUE(view()->book_mode);
    } else {
      EXPECT_FALSE(app.screens().modal);
      EXPECT_EQ(app.input().status_line,
                "Not a games file: Open games works on PGN, PDN, KIF, CSA, PBN, EPD, FEN and SGF files and Polyglot books");
    }
  }
}

TEST_F(GameBoardsTest, BridgeTableCountsTricksAndLaysOutTheAuction) {
  open_game("d.pbn",
            "[Event \"Club\"]\n[Board \"7\"]\n[West \"Wes\"]\n[North \"?\"]\n[East \"Eve\"]\n[South \"Sam\"]\n"
            "[Dealer \"S\"]\n[Vulnerable \"None\"]\n"
            "[Deal \"N:AKQJ.AKQ.AKQ.AKQ T987.JT9.JT9.JT9 6543.876.876.876 2.5432.5432.5432\"]\n"
            "[Declarer \"S\"]\n[Contract \"3NT\"]\n[Result \"9\"]\n"
            "[Auction \"S\"]\n1NT Pass 3NT Pass\nPass Pass\n"
            "[Play \"W\"]\nS2 SA ST S3\nH2 HA HT H6\n*\n");
  const auto rows = frame(116, 36);
  EXPECT_EQ(rows[0].substr(0, 22), std::string(16, ' ') + "North ");
  EXPECT_NE(rows[5].find("West Wes"), std::string::npos);
  EXPECT_NE(rows[5].find("East Eve"), std::string::npos);
  EXPECT_TRUE(shows("Contract 3NT by S"));
  EXPECT_TRUE(shows("Dealer S · Vulnerable None"));
  EXPECT_TRUE(shows("Tricks: North–South 0 · East–West 0"));
  EXPECT_TRUE(shows("Board 7"));
  // South opened: three empty cells before the first call.
  EXPECT_TRUE(shows("West  North East  South "));
  EXPECT_TRUE(starts_a_row(std::string(18, ' ') + "1NT   "));
  press("Right");  // North wins the first trick with the ace
  EXPECT_TRUE(shows("Tricks: North–South 1 · East–West 0"));
  EXPECT_TRUE(shows("♠A"));
  EXPECT_TRUE(shows("♠10"));
  press("Right");
  EXPECT_TRUE(shows("Tricks: North–South 2 · East–West 0"));
}

TEST(GameBoardLayouts, BoardsFitTheirArea) {
  struct Case {
    const char* what;
    BoardLayout layout;
    BoardMode mode;
    std::uint16_t square_w, square_h, board_w;
  };
  const Case cases[] = {
      {"draughts 10x10 in 100x40", draughts_board_layout(GlyphLevel::Quadrants, 10, 10, 100, 40), BoardMode::Mosaic, 6, 3, 60},
      {"draughts 8x8 in 80x20", draughts_board_layout(GlyphLevel::Quadrants, 8, 8, 80, 20), BoardMode::Mosaic, 4, 2, 32},
      {"draughts 10x10 in 60x25", draughts_board_layout(GlyphLevel::Quadrants, 10, 10, 60, 25), BoardMode::Letters, 3, 2, 30},
      {"draughts halves need 3", draughts_board_layout(GlyphLevel::Halves, 8, 8, 80, 20), BoardMode::Letters, 5, 2, 40},
      {"draughts figurines", draughts_board_layout(GlyphLevel::Figurines, 10, 10, 100, 40), BoardMode::Letters, 5, 2, 50},
      {"xiangqi 100x40", xiangqi_board_layout(GlyphLevel::Quadrants, 100, 40), BoardMode::Letters, 2, 1, 18},
      {"xiangqi 160x60", xiangqi_board_layout(GlyphLevel::Quadrants, 160, 60), BoardMode::Mosaic, 11, 5, 99},
      {"xiangqi c 4 lowered to 3", xiangqi_board_layout(GlyphLevel::Quadrants, 140, 45), BoardMode::Mosaic, 7, 3, 63},
      {"xiangqi figurines", xiangqi_board_layout(GlyphLevel::Figurines, 140, 45), BoardMode::Letters, 2, 1, 18},
      {"shogi 100x40", shogi_board_layout(GlyphLevel::Quadrants, 100, 40), BoardMode::Mosaic, 6, 3, 57},
      {"shogi 80x30", shogi_board_layout(GlyphLevel::Quadrants, 80, 30), BoardMode::Letters, 3, 1, 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.layout.mode, c.mode) << c.what;
    EXPECT_EQ(c.layout.square_width, c.square_w) << c.what;
    EXPECT_EQ(c.layout.square_height, c.square_h) << c.what;
    EXPECT_EQ(c.layout.board_width, c.board_w) << c.what;
  }
}

TEST(ShogiHandText, KindsInOrderWithCountsAboveOne) {
  std::array<std::array<std::uint8_t, 7>, 2> hands{};
  hands[0] = {1, 0, 0, 0, 0, 0, 18};
  hands[1] = {0, 2, 1, 0, 0, 1, 0};
  EXPECT_EQ(shogi_hand_text(hands, 0), "Sente in hand: 飛 歩18");
  EXPECT_EQ(shogi_hand_text(hands, 1), "Gote in hand: 角2 金 香");
  EXPECT_EQ(shogi_hand_text({}, 1), "Gote in hand: –");
}

}  // namespace
}  // namespace quendral

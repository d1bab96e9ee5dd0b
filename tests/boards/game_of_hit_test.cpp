// Games files reached the other ways a user reaches them: Enter on a find
// hit inside a games file opens the board at the game the hit came from,
// and a games file inside a tar archive opens from its unpacked copy, by
// Alt+K and by F3.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/boards/board_screen.h"
#include "app/boards/game_list.h"
#include "app/boards/game_list_state.h"
#include "app/boards/go_view.h"
#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/find/find_dialog.h"
#include "app/find/find_link.h"
#include "tests/boards/board_view_fixture.h"
#include "app/shell/app_services.h"
#include "app/term/buffer.h"
#include "core/config/key_chord.h"
#include "tests/archive/made_archives.h"
#include "tests/commands/commands_fixture.h"

namespace quendral {
namespace {

using testing_commands::CommandsTest;

// `count` games; game `hit` (from 1) is the only one Quokka played.
std::string games_text(int count, int hit) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    const std::string white = i == hit ? "Quokka, Quinn" : "Player " + std::to_string(i);
    text += "[Event \"Club night " + std::to_string(i) + "\"]\n[White \"" + white + "\"]\n[Black \"Rival " +
            std::to_string(i) + "\"]\n[Result \"*\"]\n\n1. " + (i == hit ? "c4 e5" : "e4 e5") + " 2. Nf3 *\n\n";
  }
  return text;
}

// `count` Go games; game `hit` (from 1) is the only one Quokka played, as
// Black, and the only one that opens 3-3.
std::string go_games_text(int count, int hit) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    const std::string black = i == hit ? "Quokka Quinn" : "Player " + std::to_string(i);
    text += "(;GM[1]SZ[19]PB[" + black + "]PW[Rival " + std::to_string(i) + "]EV[Club night " + std::to_string(i) +
            "]RE[B+R]" + (i == hit ? ";B[cc];W[pp]" : ";B[pd];W[dp]") + ")\n";
  }
  return text;
}

class GamesReachedTest : public CommandsTest {
 protected:
  GamesReachedTest() : CommandsTest(testing_boards::program_views()) {}
  void SetUp() override {
    CommandsTest::SetUp();
    env.set("XDG_CACHE_HOME", (root / "cache").string());
    auto [tx, rx] = make_channel<FindWorkerRequest>();
    requests = std::move(rx);
    auto link = std::make_unique<FindLink>(std::move(tx));
    results = link->open();
    app.jobs().add(std::move(link));
  }
  BoardView* view() {
    auto& slot = app.screens().modal;
    auto* screen = slot ? slot->as<modal::BoardScreen>() : nullptr;
    return screen ? &screen->view : nullptr;
  }
  GoView* go_view() {
    auto& slot = app.screens().modal;
    auto* screen = slot ? slot->as<modal::GoScreen>() : nullptr;
    return screen ? &screen->view : nullptr;
  }
  // The Go view's game once read, or its list once read whole with no hit
  // or load still under way.
  bool go_settled() {
    GoView* v = go_view();
    if (!v || v->finding || v->loading || v->load_wanted) return false;
    return v->game || (!v->hit_pending && go_view_snapshot(*v).finished);
  }
  void press(ChordKey::Kind kind) {
    route_dialog_key(app, KeyChord{ChordKey::named(kind)});
    app.jobs().pump(app);
  }
  // Find, the helper's answer of one hit with `snippet`, Enter on it.
  void enter_on_hit(const std::filesystem::path& path, std::string snippet) {
    run_action(app, Action::Search);
    for (char c : std::string("quokka")) route_dialog_key(app, KeyChord{ChordKey::ch(static_cast<unsigned char>(c))});
    app.jobs().pump(app);
    helper::Found found;
    found.in_files.hits = {helper::Hit{path, false, std::move(snippet), {}}};
    found.in_files.total = 1;
    results.send(FindResultBatch{app.jobs().find<FindLink>()->generation_sent, std::move(found)});
    app.jobs().pump(app);
    press(ChordKey::Kind::Enter);
  }
  // The board's game once read, or the list once the listing is over and
  // nothing is pending.
  bool settled() {
    BoardView* v = view();
    if (!v || !v->list) return false;
    if (v->game) return true;
    return v->list->progress.done && !v->list->pending_game && !v->list->loading && !v->note &&
           !v->list->refilter_running;
  }
  std::string frame_text() {
    term::Buffer buffer(term::Rect{0, 0, 120, 40});
    app.screens().modal->screen().draw(buffer, buffer.area(), app);
    std::string text;
    for (std::uint16_t y = 0; y < 40; ++y) text += buffer.row_text(y) + "\n";
    return text;
  }

  testing::ScopedEnv env;
  Receiver<FindWorkerRequest> requests;
  Sender<FindResultBatch> results;
};

TEST_F(GamesReachedTest, EnterOnAHitOpensTheBoardAtItsGame) {
  // Long enough that the game of the hit is found while the file is still
  // being listed: the view waits for the listing to reach it.
  const std::filesystem::path path = root / "left" / "club.pgn";
  touch(path, games_text(3000, 12));
  enter_on_hit(path, "\u2026Night 12 \x01Quokka\x02, Quinn \u2013 Rival 12\u2026");
  ASSERT_TRUE(pump_until([&] { return settled(); })) << app.input().status_line.value_or("");
  ASSERT_TRUE(view()->game);
  EXPECT_EQ(view()->position_index, 11u);
  EXPECT_EQ(view()->game->record.tag("White"), "Quokka, Quinn");
  const std::string shown = frame_text();
  EXPECT_NE(shown.find("Game 12 of"), std::string::npos) << shown;
  // The panel went to the file too, as for any hit.
  ASSERT_NE(app.panels().active_panel().current(), nullptr);
  EXPECT_EQ(app.panels().active_panel().current()->name, "club.pgn");
  // Esc goes back to the list, its cursor on the game of the hit.
  press(ChordKey::Kind::Esc);
  ASSERT_NE(view(), nullptr);
  EXPECT_FALSE(view()->game);
  ASSERT_TRUE(pump_until([&] { return !view()->list->refilter_running && view()->list->progress.done; }));
  ASSERT_LT(view()->list->list_row, view()->list->shown.size());
  EXPECT_EQ(view()->list->shown[view()->list->list_row], 11u);
}

TEST_F(GamesReachedTest, AHitNoGameHoldsLeavesTheListAndOtherHitsOpenNoBoard) {
  const std::filesystem::path path = root / "left" / "club.pgn";
  touch(path, games_text(20, 5));
  enter_on_hit(path, "\x01Wombat\x02 plays");
  ASSERT_TRUE(pump_until([&] { return settled(); })) << app.input().status_line.value_or("");
  EXPECT_FALSE(view()->game);
  EXPECT_NE(frame_text().find("Games: 20 of 20"), std::string::npos);
  press(ChordKey::Kind::Esc);
  EXPECT_EQ(view(), nullptr);

  // A hit in a text file, or one without a snippet, only goes to the file.
  touch(root / "left" / "notes.txt", "quokka");
  enter_on_hit(root / "left" / "notes.txt", "\x01quokka\x02");
  app.jobs().pump(app);
  EXPECT_EQ(app.screens().modal, std::nullopt);
  enter_on_hit(path, "");
  app.jobs().pump(app);
  EXPECT_EQ(app.screens().modal, std::nullopt);
  EXPECT_EQ(app.panels().active_panel().current()->name, "club.pgn");
}

TEST_F(GamesReachedTest, AHitInAGoCollectionOpensItsGame) {
  const std::filesystem::path path = root / "left" / "club.sgf";
  touch(path, go_games_text(3000, 12));
  // The snippet as the search gives it, from the game's line of the file's
  // text: players, event, result.
  enter_on_hit(path, "\u2026\x01Quokka\x02 Quinn \u2013 Rival 12 \u00B7 Club night 12\u2026");
  ASSERT_TRUE(pump_until([&] { return go_settled(); })) << app.input().status_line.value_or("");
  GoView& go = *go_view();
  ASSERT_TRUE(go.game);
  EXPECT_EQ(go.game_index, 11u);
  EXPECT_EQ(go.list_cursor, 11u);
  EXPECT_FALSE(go.message) << *go.message;
  // The board is the hit's game: End reaches its own moves.
  press(ChordKey::Kind::End);
  EXPECT_NE(frame_text().find("2 \u25CB Q4"), std::string::npos) << frame_text();
  EXPECT_EQ(app.panels().active_panel().current()->name, "club.sgf");
  // Esc goes back to the list of all the games, on the hit's game.
  press(ChordKey::Kind::Esc);
  ASSERT_NE(go_view(), nullptr);
  EXPECT_FALSE(go_view()->game);
  EXPECT_EQ(go_view()->list_cursor, 11u);
}

TEST_F(GamesReachedTest, AGoHitNoGameHoldsLeavesTheList) {
  const std::filesystem::path path = root / "left" / "club.sgf";
  const std::string text = go_games_text(20, 5);
  touch(path, text);
  enter_on_hit(path, "\x01Wombat\x02 plays");
  ASSERT_TRUE(pump_until([&] { return go_settled(); })) << app.input().status_line.value_or("");
  EXPECT_FALSE(go_view()->game);
  EXPECT_EQ(go_view_snapshot(*go_view()).games, 20u);
  press(ChordKey::Kind::Esc);
  EXPECT_EQ(go_view(), nullptr);
  EXPECT_EQ(testing::read_file(path), text);
}

TEST_F(GamesReachedTest, EscWhileAGoHitIsSoughtStopsTheLookAndKeepsTheList) {
  const std::filesystem::path path = root / "left" / "club.sgf";
  touch(path, go_games_text(50, 30));
  // The Go view's jobs wait until let go, so that Esc comes while the
  // finder has not answered; the jobs before it run at once.
  std::vector<std::function<void()>> held;
  app.jobs().set_launcher([&](std::function<void()> body) {
    if (go_view()) held.push_back(std::move(body));
    else body();
  });
  const auto let_go = [&] {
    auto bodies = std::move(held);
    held.clear();
    for (auto& body : bodies) body();
    return bodies.empty();
  };
  enter_on_hit(path, "\x01Quokka\x02 Quinn");
  ASSERT_TRUE(pump_until([&] { return go_view() != nullptr; }));
  ASSERT_FALSE(held.empty());
  EXPECT_TRUE(go_view()->finding);
  EXPECT_NE(frame_text().find("Finding the game of the hit\u2026 Esc stops"), std::string::npos);
  press(ChordKey::Kind::Esc);
  ASSERT_NE(go_view(), nullptr);
  EXPECT_FALSE(go_view()->finding);
  ASSERT_TRUE(pump_until([&] { return let_go() && go_settled(); }));
  EXPECT_FALSE(go_view()->game);
  EXPECT_EQ(go_view_snapshot(*go_view()).games, 50u);
  EXPECT_EQ(frame_text().find("Finding"), std::string::npos);
  press(ChordKey::Kind::Esc);
  EXPECT_EQ(go_view(), nullptr);
}

TEST_F(GamesReachedTest, AGamesFileInsideATarOpensFromItsCopy) {
  const std::filesystem::path made = root / "made";
  std::filesystem::create_directories(made);
  testing::write_file(made / "g.pgn", games_text(2, 2));
  ASSERT_TRUE(testing::run_python(made, R"PY(
import tarfile
with tarfile.open("g.tar", "w") as t:
    t.add("g.pgn", arcname="games/g.pgn")
)PY"));
  std::filesystem::copy_file(made / "g.tar", root / "left" / "g.tar");
  const std::filesystem::path inside = root / "left" / "g.tar" / "games";
  app.panels()[0].path = inside;
  app.panels()[0].entries = {file(inside, "g.pgn", 1)};
  app.panels()[0].cursor = 0;
  const auto listed = [&] { return view() && view()->list && view()->list->progress.done && !view()->list->refilter_running; };
  for (Action action : {Action::Chess, Action::View}) {
    run_action(app, action);
    ASSERT_TRUE(pump_until(listed)) << app.input().status_line.value_or("");
    EXPECT_NE(view()->path, (inside / "g.pgn").string());
    EXPECT_TRUE(std::filesystem::exists(view()->path));
    EXPECT_NE(frame_text().find("Games: 2 of 2"), std::string::npos);
    press(ChordKey::Kind::Down);
    press(ChordKey::Kind::Enter);
    ASSERT_TRUE(pump_until([&] { return view()->game.has_value(); }));
    EXPECT_EQ(view()->game->record.tag("White"), "Quokka, Quinn");
    press(ChordKey::Kind::Esc);
    press(ChordKey::Kind::Esc);
    ASSERT_EQ(view(), nullptr);
  }
  // The archive is as it was.
  EXPECT_EQ(testing::read_file(root / "left" / "g.tar"), testing::read_file(made / "g.tar"));

  // A member the archive does not hold says so, and nothing opens.
  app.panels()[0].entries = {file(inside, "gone.pgn", 1)};
  run_action(app, Action::Chess);
  ASSERT_TRUE(pump_until([&] {
    const auto& status = app.input().status_line;
    return status && !status->starts_with("Reading");
  }));
  EXPECT_EQ(view(), nullptr);
  EXPECT_EQ(app.input().status_line, "games/gone.pgn is not in the archive");
}

}  // namespace
}  // namespace quendral

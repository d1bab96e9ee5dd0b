// A games file in a text root, indexed by the search helper
// (`quendral --index-helper`): its games are found by their summary lines,
// ChessBase databases and archives by their summary lines too; and a
// position search by Polyglot key answers with the games whose main
// line reaches the position after one of its moves.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <variant>

#include "core/chess/pgn_game.h"
#include "core/chess/position_keys.h"
#include "core/helper/reply.h"
#include "core/helper/request.h"
#include "tests/support/chessbase_bytes.h"
#include "tests/support/games_program.h"
#include "tests/support/helper_process.h"

namespace quendral::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The moves must hold at least one move that can be played, and no variation: the key is taken
// from the last node of the parsed game, and an empty game has none.
std::uint64_t key_after_moves(const std::string& moves) {
  const chess::GameRecord g = chess::parse_pgn_game(moves);
  return chess::polyglot_key(*chess::parse_fen(*g.nodes.back().fen_after));
}

// The games that reach the position, as (file, game number); none when the
// helper gave no list.
std::optional<std::vector<std::pair<std::string, std::uint32_t>>> games_reaching(HelperLine& line, std::uint64_t key) {
  auto request = helper::write_request_json(helper::Request{helper::Request::Positions{key, 100}});
  if (!request) return std::nullopt;
  auto text = line.ask(*request);
  if (!text) return std::nullopt;
  auto reply = helper::parse_reply(*text);
  if (!reply || !std::holds_alternative<helper::Reply::Games>(reply->value)) return std::nullopt;
  const auto& games = std::get<helper::Reply::Games>(reply->value).games;
  // The list may be absent even in a reply of the right kind. That gives nullopt, which callers
  // keep apart from an empty list: the first means no answer, the second that no game reaches the
  // position.
  if (!games) return std::nullopt;
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (const auto& g : *games) out.emplace_back(g.path.string(), g.game);
  return out;
}

// The word is pasted into the JSON as it is, so it must not contain a quote or a backslash. A
// failed request or a reply of another kind gives an empty list, which the callers' loops take as
// a reason to ask again.
std::vector<std::string> snippets_of(HelperLine& line, const std::string& word) {
  std::vector<std::string> out;
  auto text = line.ask(R"({"op":"find","query":")" + word + R"(","scope":null,"kind":"all","rows":20})");
  if (!text) return out;
  auto reply = helper::parse_reply(*text);
  if (!reply || !std::holds_alternative<helper::Found>(reply->value)) return out;
  for (const auto& hit : std::get<helper::Found>(reply->value).in_files.hits) {
    std::string s = hit.snippet.value_or("");
    // The snippet marks the words found with the bytes 1 and 2. They are taken out so that the
    // text can be compared as plain words.
    std::erase_if(s, [](char c) { return c == '\x01' || c == '\x02'; });
    out.push_back(hit.path.string() + ": " + s);
  }
  return out;
}

TEST(ChessIndexHelper, GamesAreFoundByTheirSummaryAndTheirPositions) {
  HelperHome home;
  const fs::path root = home.dir / "games";
  fs::create_directories(root);
  const fs::path file = root / "club.pgn";
  // The first game has tags but no moves, so it can be found only by its summary. The second has a
  // variation at Black's first move and then 3. Kd3, which the king on e1 cannot play; the moves
  // up to 2... d5 are the ones that count.
  write_file(file,
             "[Event \"Spring Open\"]\n[Site \"?\"]\n[Date \"1999.01.20\"]\n[White \"Alpha, Ann\"]\n"
             "[Black \"Beta, Bob\"]\n[Result \"1-0\"]\n[ECO \"C00\"]\n\n1-0\n\n"
             "[Event \"Summer Cup\"]\n[White \"Gamma\"]\n[Black \"Delta\"]\n\n"
             "1. e4 e6 (1... c5 2. Nf3) 2. d4 d5 3. Kd3 Nf6 *\n");
  // The folder is named both as a text root and as a name root, and the config is in place before
  // the helper starts.
  home.write_config("[search]\ntext_roots = [\"" + root.string() + "\"]\nname_roots = [\"" + root.string() + "\"]\n");
  HelperProcess process(home);
  HelperLine line;
  ASSERT_TRUE(greet_helper(home, process, line));

  // The Site tag "?" is left out of the line, and the opening's name follows the code C00 although
  // the file gives only the code.
  const std::string wanted = file.string() +
                             ": Alpha, Ann \u2013 Beta, Bob \u00b7 Spring Open \u00b7 1999.01.20 \u00b7 C00 French "
                             "Defense \u00b7 1-0";
  std::vector<std::string> found;
  // Indexing goes on while the helper already answers, so the search is repeated every 200 ms for
  // up to 120 s. Running out of time is not reported here; the size check after the loop fails
  // instead.
  for (const auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;) {
    found = snippets_of(line, "Spring");
    if (!found.empty()) break;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_EQ(found.size(), 1u);
  // The snippet runs on into the next game's line.
  EXPECT_TRUE(found[0].starts_with(wanted + " Gamma \u2013 Delta")) << found[0];

  // Games are numbered from 0 within their file, so the game of Gamma and Delta is number 1.
  const auto in_game = [&](std::uint32_t game) {
    return std::vector<std::pair<std::string, std::uint32_t>>{{file.string(), game}};
  };
  std::optional<std::vector<std::pair<std::string, std::uint32_t>>> games;
  // Finding the summary does not show that the positions are ready too, so they get a wait of
  // their own. No list and an empty list both mean that it is too early.
  for (const auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
    games = games_reaching(line, key_after_moves("1. e4 e6"));
    if (games && !games->empty()) break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(games, in_game(1));
  EXPECT_EQ(games_reaching(line, key_after_moves("1. e4 e6 2. d4 d5")), in_game(1));
  // Not the start position, not a variation, nothing after the move that
  // cannot be played.
  using Empty = std::vector<std::pair<std::string, std::uint32_t>>;
  // These compare with a list that is present but empty. A helper that gave no answer would yield
  // nullopt and fail the check, so silence cannot pass for "no such game".
  EXPECT_EQ(games_reaching(line, chess::polyglot_key(chess::Position::start())), Empty{});
  // 1... c5 is in the file, but only inside the variation.
  EXPECT_EQ(games_reaching(line, key_after_moves("1. e4 c5")), Empty{});
  EXPECT_EQ(games_reaching(line, key_after_moves("1. e4 e6 2. d4 d5 3. Kd2")), Empty{});

  // Asked to restart, the helper first answers and then ends with exit code 0, within 10 seconds.
  EXPECT_TRUE(line.ask(R"({"op":"restart"})").has_value());
  EXPECT_EQ(process.wait_exit(10s), 0);
}

// A Scid database (made by Debian's tkscid) is indexed by its games' summary
// lines and positions, numbered as its game list numbers them.
TEST(ChessIndexHelper, ScidDatabaseGamesByTheirSummaryAndTheirPositions) {
  const auto tkscid = games_program("tkscid");
  if (!tkscid) GTEST_SKIP() << "tkscid (Debian package scid) is not installed";
  HelperHome home;
  const fs::path root = home.dir / "games";
  fs::create_directories(root);
  // The PGN source lies beside the "games" folder and not in it. The helper indexes that folder,
  // so a hit has to come from the Scid database.
  write_file(home.dir / "in.pgn",
             "[Event \"Harbour Open\"]\n[Date \"2001.02.03\"]\n[White \"Quill, Quentin\"]\n[Black \"Roe, Rita\"]\n"
             "[Result \"1-0\"]\n\n1. d4 Nf6 2. c4 1-0\n\n"
             "[Event \"Harbour Open\"]\n[White \"Sable, Sam\"]\n[Black \"Quill, Quentin\"]\n[Result \"*\"]\n\n"
             "1. e4 c5 2. Nf3 d6 *\n");
  const fs::path base = root / "club";
  // The script creates the database, imports both games, closes it and exits, which std::system
  // waits for. The paths stand in the Tcl lines without quotes, so the scratch folder's path must
  // not contain spaces.
  write_file(home.dir / "make.tcl", "set b [sc_base create " + base.string() + "]\nsc_base import $b " +
                                        (home.dir / "in.pgn").string() + "\nsc_base close $b\nexit 0\n");
  ASSERT_EQ(std::system(("'" + *tkscid + "' '" + (home.dir / "make.tcl").string() + "' > /dev/null 2>&1").c_str()), 0);
  // The helper reports a game of this database under its .si4 file, so that is the path the checks
  // below expect.
  const fs::path index = base.string() + ".si4";
  home.write_config("[search]\ntext_roots = [\"" + root.string() + "\"]\nname_roots = [\"" + root.string() + "\"]\n");
  HelperProcess process(home);
  HelperLine line;
  ASSERT_TRUE(greet_helper(home, process, line));

  std::vector<std::string> found;
  for (const auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;) {
    found = snippets_of(line, "Sable");
    if (!found.empty()) break;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_EQ(found.size(), 1u);
  // The text is searched and not compared from its start: Sable's game is the second one, and
  // words of the first may stand before it.
  EXPECT_NE(found[0].find(index.string() + ": "), std::string::npos) << found[0];
  EXPECT_NE(found[0].find("Sable, Sam \u2013 Quill, Quentin \u00b7 Harbour Open"), std::string::npos) << found[0];

  std::optional<std::vector<std::pair<std::string, std::uint32_t>>> games;
  for (const auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
    // This position comes one move before the end of the second game, so it is found from the
    // middle of a main line.
    games = games_reaching(line, key_after_moves("1. e4 c5 2. Nf3"));
    if (games && !games->empty()) break;
    std::this_thread::sleep_for(200ms);
  }
  // The game list counts from 0 in the order of import: Sable's game is 1 and the game with 1. d4
  // is 0.
  EXPECT_EQ(games, (std::vector<std::pair<std::string, std::uint32_t>>{{index.string(), 1}}));
  EXPECT_EQ(games_reaching(line, key_after_moves("1. d4 Nf6 2. c4")),
            (std::vector<std::pair<std::string, std::uint32_t>>{{index.string(), 0}}));

  EXPECT_TRUE(line.ask(R"({"op":"restart"})").has_value());
  EXPECT_EQ(process.wait_exit(10s), 0);
}

// A ChessBase database and the same database packed as an archive are
// found by their games' summary lines.
TEST(ChessIndexHelper, ChessBaseDatabaseAndArchiveByTheirSummary) {
  HelperHome home;
  const fs::path root = home.dir / "games";
  fs::create_directories(root);
  CbhGame game;
  game.game_at = 4;
  // Players are picked by their place in the name file: 1 is the second name, Roe.
  game.black = 1;
  game.year = 2001;
  game.month = 2;
  game.day = 3;
  const std::string cbh = cbh_file_bytes({game});
  const std::string cbp = cbh_names_bytes(50, {{{0, "Quill"}, {30, "Quentin"}}, {{0, "Roe"}, {30, "Rita"}}});
  const std::string cbt = cbh_names_bytes(70, {{{0, "Lantern Open"}, {40, "Riverton"}}});
  // Four filler bytes put the game data at offset 4, where game_at points. The data is a zero flag
  // byte and the length 4, which counts these four bytes themselves, so the game has no moves. The
  // explicit sizes are needed because a plain literal would end at its first zero byte.
  const std::string cbg = std::string(4, '\0') + std::string("\x00\x00\x00\x04", 4);
  write_file(root / "club.cbh", cbh);
  write_file(root / "club.cbp", cbp);
  write_file(root / "club.cbt", cbt);
  write_file(root / "club.cbg", cbg);
  // The archive holds the same four files, so both sources must give the same summary line.
  write_file(root / "packed.cbv", cbv_file_bytes({stored_member("club.cbh", cbh), stored_member("club.cbp", cbp),
                                                  stored_member("club.cbt", cbt), stored_member("club.cbg", cbg)}));
  home.write_config("[search]\ntext_roots = [\"" + root.string() + "\"]\nname_roots = [\"" + root.string() + "\"]\n");
  HelperProcess process(home);
  HelperLine line;
  ASSERT_TRUE(greet_helper(home, process, line));

  std::vector<std::string> found;
  for (const auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;) {
    found = snippets_of(line, "Lantern");
    // The two files may be indexed at different moments; the loop goes on until both are found.
    if (found.size() >= 2) break;
    std::this_thread::sleep_for(200ms);
  }
  // The order of the hits is not relied on. Sorted by path, club.cbh comes before packed.cbv.
  std::sort(found.begin(), found.end());
  const std::string summary = "Quill, Quentin \u2013 Roe, Rita \u00b7 Lantern Open \u00b7 Riverton \u00b7 2001.02.03";
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found[0].starts_with((root / "club.cbh").string() + ": " + summary)) << found[0];
  EXPECT_TRUE(found[1].starts_with((root / "packed.cbv").string() + ": " + summary)) << found[1];

  EXPECT_TRUE(line.ask(R"({"op":"restart"})").has_value());
  EXPECT_EQ(process.wait_exit(10s), 0);
}

}  // namespace
}  // namespace quendral::testing

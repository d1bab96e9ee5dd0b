// Go collections: the list of an SGF file's game trees as the scan finds
// them, and one game loaded from its row into a tree of nodes.

#include "core/games/go_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/chess/go_game_files.h"
#include "core/i18n/tr.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::ScratchDir;
using testing::write_file;

// Writes SGF collections into a scratch directory, scans them into lists of rows and loads single
// games back through those rows. `scanned` puts the text on disk, packed or not, runs the scan to
// its end and returns the list together with a view that shares it. `load_go_game` takes that view
// and a row index counted from 0, so a load needs the scan before it and the file still in place.
// Some checks skip the disk and hand text straight to `scan_go_games` or `read_go_game`.
struct ScannedFile {
  std::shared_ptr<GoGameList> list = std::make_shared<GoGameList>();
  GoViewFile view;
};

// Lists the file at `path`, once `text` is written there (as it is, or
// packed by `pack`, a command given the plain file's name that writes to
// its standard output).
ScannedFile scanned(const std::filesystem::path& path, const std::string& text, const std::string& pack = "") {
  if (pack.empty()) {
    write_file(path, text);
  } else {
    // The plain text needs a name of its own: the shell empties `path` for the redirect before the
    // command gets to read its input.
    const std::filesystem::path plain = path.string() + ".text";
    write_file(plain, text);
    EXPECT_EQ(std::system((pack + " '" + plain.string() + "' > '" + path.string() + "'").c_str()), 0);
  }
  ScannedFile out;
  std::atomic<bool> cancel{false};
  chess::scan_go_file(path.string(), *out.list, cancel);
  out.view.path = path.string();
  out.view.list = out.list;
  return out;
}

TEST(GoGameList, RowsWithTheirRangesNumbersAndMoves) {
  ScratchDir dir;
  const ScannedFile two = scanned(dir / "two.sgf", "(;GN[a])(;GN[b])");
  ASSERT_EQ(two.list->rows.size(), 2u);
  EXPECT_TRUE(two.list->done);
  EXPECT_FALSE(two.list->capped);
  for (std::size_t i = 0; i < 2; ++i) {
    // A tree such as `(;GN[a])` is 8 bytes long and nothing stands between the two, so the second
    // starts at byte 8. `number` counts from 1, the row index from 0.
    EXPECT_EQ(two.list->rows[i].offset, 8 * i);
    EXPECT_EQ(two.list->rows[i].length, 8u);
    EXPECT_EQ(two.list->rows[i].number, i + 1);
  }
  EXPECT_EQ(two.list->rows[1].game_name, "b");

  const ScannedFile moves =
      scanned(dir / "moves.sgf", "junk (;PB[x]BR[3d]PW[y]SZ[19:13];B[aa];W[bb](;B[cc])(;B[dd]))\n()(");
  ASSERT_EQ(moves.list->rows.size(), 1u);
  const GoGameSummary& row = moves.list->rows[0];
  // B[aa], W[bb] and B[cc] make 3: the count follows the first variation, so B[dd] is left out.
  // The empty `()` and the lone `(` at the end give no row.
  EXPECT_EQ(row.moves, 3u);
  EXPECT_EQ(row.offset, 5u);
  EXPECT_EQ(go_players_line(row), "x 3d \u2013 y");
  EXPECT_EQ(row.width, 19);
  EXPECT_EQ(row.height, 13);

  // The loop has to write more trees than GO_GAME_LIMIT, or `capped` would stay false.
  std::string many;
  for (int i = 0; i < 100001; ++i) many += "(;)";
  const ScannedFile capped = scanned(dir / "many.sgf", many);
  EXPECT_EQ(capped.list->rows.size(), GO_GAME_LIMIT);
  EXPECT_TRUE(capped.list->capped);

  // With the cancel flag set before the start, `done` still turns true: it says that the scan has
  // ended, not that it read everything.
  GoGameList cancelled;
  SgfText reader(std::string_view("(;)(;)"));
  std::atomic<bool> cancel{true};
  scan_go_games(reader, cancelled, cancel);
  EXPECT_TRUE(cancelled.done);
  EXPECT_FALSE(cancelled.capped);
  EXPECT_TRUE(cancelled.rows.empty());
}

TEST(GoGameLoad, NodesMovesAndSetup) {
  ScratchDir dir;
  ScannedFile file = scanned(
      dir / "games.sgf",
      "(;GN[first];B[aa])\n"
      "(;SZ[9]C[two\nlines]AB[cc:aa]AW[ss:zz]PL[W];B[ee]W[dd];W[ii]N[ name \n here ]"
      "(;MN[40]B[tt])(;B[]PL[b]))");
  // Index 1 is the second game. Its nodes are stored depth first: 0 is the root, 1 B[ee], 2 W[ii],
  // and 3 and 4 are the two variations after it.
  chess::load_go_game(file.view, 1);
  const GoGame& g = file.view.game;
  EXPECT_FALSE(g.message);
  EXPECT_EQ(g.index, 1u);
  EXPECT_EQ(g.summary.width, 9);
  EXPECT_EQ(g.summary.number, 1u);  // within the loaded bytes
  ASSERT_EQ(g.nodes.size(), 5u);
  EXPECT_EQ(g.nodes[0].comment, "two\nlines");
  // The corners cc and aa come in reverse order and still span 3 × 3 = 9 points, listed from (0,
  // 0) to (2, 2). The white rectangle starts at ss, column 18, which is off a 9 × 9 board, and
  // adds nothing.
  EXPECT_EQ(g.nodes[0].setup.size(), 9u);
  EXPECT_EQ(g.nodes[0].setup.front(), (GoSetupStone{1, 0, 0}));
  EXPECT_EQ(g.nodes[0].setup.back(), (GoSetupStone{1, 2, 2}));
  // PL[W] gives 0 here, although a white setup stone has colour 2. PL[b] in node 4 gives 1, so
  // lower case is read too.
  EXPECT_EQ(g.nodes[0].to_play, 0);
  EXPECT_EQ(g.nodes[1].colour, 1);  // the white move of the same node is not read
  EXPECT_EQ(g.nodes[1].point, (GoPoint{true, 4, 4}));
  EXPECT_EQ(g.nodes[2].point, (GoPoint{true, 8, 8}));
  EXPECT_EQ(g.nodes[2].name, "name here");
  EXPECT_EQ(g.nodes[2].move_number, 2u);
  EXPECT_EQ(g.nodes[2].children, (std::vector<std::uint32_t>{3, 4}));
  EXPECT_FALSE(g.nodes[3].point.on_board);  // tt on a small board is a pass
  // MN[40] stands before the move in its node and the move counts on from it: 40 + 1 = 41.
  EXPECT_EQ(g.nodes[3].move_number, 41u);
  EXPECT_EQ(g.nodes[3].depth, 0u);
  EXPECT_EQ(g.nodes[4].depth, 1u);
  EXPECT_EQ(g.nodes[4].to_play, 1);

  // On 19 × 19 a rectangle over the edge keeps its corner on the board.
  const GoGame edge = read_go_game("(;AW[ss:zz]AB[cc:aa])");
  ASSERT_EQ(edge.nodes.size(), 1u);
  // One white stone at (18, 18) and nine black ones make 10.
  EXPECT_EQ(edge.nodes[0].setup.size(), 10u);
  EXPECT_EQ(edge.nodes[0].setup.front(), (GoSetupStone{2, 18, 18}));

  // Rows 0 and 1 exist, so 2 is the first index past the end.
  chess::load_go_game(file.view, 2);
  EXPECT_EQ(file.view.game.message, Message("go.no_such_game"));
  EXPECT_EQ(file.view.game.index, 1u);  // the game stays
}

// One collection written plain, as two gzip members and as Zstandard: the
// same rows (offsets in the text, not in the file) and the same games.
TEST(GoGameFiles, CompressedCollectionsListAndLoadAsThePlainOne) {
  ScratchDir dir;
  std::string text = "(;GN[first]PB[Ann];B[aa];W[bb])\n";
  for (int i = 0; i < 3000; ++i) text += "(;GN[g" + std::to_string(i) + "]C[" + std::string(40, 'x') + "];B[cc])\n";
  text += "(;SZ[9]PB[last];B[ee](;W[ff])(;W[gg]))\n";
  // The halfway byte falls among the numbered games, so the reader must go on into the second gzip
  // member to find the rest.
  const std::string half = std::to_string(text.size() / 2);
  struct Packed {
    std::string name, pack;
  };
  // `scanned` appends the plain file's name to the command, and `sh -c` takes it as $0. `tail -c
  // +N` counts bytes from 1, hence half + 1: no byte is repeated or dropped at the seam.
  const Packed kinds[] = {
      {"c.sgf", ""},
      {"c.sgf.gz", "sh -c 'head -c " + half + " \"$0\" | gzip -c; tail -c +$((" + half + " + 1)) \"$0\" | gzip -c'"},
      {"c.SGF.ZST", "zstd -q -c"},
  };
  const ScannedFile plain = scanned(dir / kinds[0].name, text);
  // The first game, 3000 numbered ones and the last make 3002, which puts g1499 at row 1500 and
  // the last game at row 3001.
  ASSERT_EQ(plain.list->rows.size(), 3002u);
  for (const Packed& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ScannedFile file = scanned(dir / kind.name, text, kind.pack);
    EXPECT_TRUE(file.list->done);
    EXPECT_FALSE(file.list->error);
    ASSERT_EQ(file.list->rows.size(), plain.list->rows.size());
    const GoGameSummary& last = file.list->rows.back();
    EXPECT_EQ(last.offset, plain.list->rows.back().offset);
    EXPECT_EQ(last.length, plain.list->rows.back().length);
    EXPECT_EQ(last.black, "last");
    EXPECT_EQ(file.list->rows[1500].game_name, "g1499");
    chess::load_go_game(file.view, 3001);
    EXPECT_FALSE(file.view.game.message);
    ASSERT_EQ(file.view.game.nodes.size(), 4u);
    EXPECT_EQ(file.view.game.nodes[3].point, (GoPoint{true, 6, 6}));
    chess::load_go_game(file.view, 0);
    ASSERT_EQ(file.view.game.nodes.size(), 3u);
    EXPECT_EQ(file.view.game.summary.black, "Ann");
  }
  // A gzip member ends with 8 bytes of checksum and length, so cutting 10 also takes 2 bytes of
  // compressed data. The first member is untouched and holds about half of the 3002 games, well
  // over the 1000 asked for below.
  std::filesystem::resize_file(dir / "c.sgf.gz", std::filesystem::file_size(dir / "c.sgf.gz") - 10);
  std::filesystem::rename(dir / "c.sgf.gz", dir / "cut.sgf.gz");
  ScannedFile cut;
  std::atomic<bool> cancel{false};
  chess::scan_go_file((dir / "cut.sgf.gz").string(), *cut.list, cancel);
  EXPECT_TRUE(cut.list->done);
  ASSERT_TRUE(cut.list->error);
  EXPECT_EQ(cut.list->error->key, "go.file_error");
  EXPECT_GT(cut.list->rows.size(), 1000u);  // the games before the damage stay

  ScannedFile missing;
  chess::scan_go_file((dir / "none.sgf.gz").string(), *missing.list, cancel);
  EXPECT_TRUE(missing.list->done);
  EXPECT_TRUE(missing.list->error);
  EXPECT_TRUE(missing.list->rows.empty());
}

TEST(GoGameLoad, LargeGamesAreCut) {
  std::string text = "(;SZ[19]";
  for (int i = 0; i < 300000; ++i) text += ";B[aa]";
  text += ")";
  const GoGame g = read_go_game(text);
  EXPECT_EQ(g.nodes.size(), GO_NODE_LIMIT);
  EXPECT_TRUE(g.capped);
  ASSERT_TRUE(g.message);
  EXPECT_EQ(tr(g.message->key, g.message->args),
            "Only the first 250000 moves and variations: the game has more than Quendral reads");
  // Even empty text gives a root node, so code may index the last node without checking for an
  // empty list.
  EXPECT_EQ(read_go_game("").nodes.size(), 1u);
}

}  // namespace
}  // namespace quendral

// The byte scan of an SGF collection finds the trees the event walk finds,
// with the same summaries, however the text is cut into pieces.

#include "core/games/go_tree_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include "core/games/go_game.h"
#include "core/games/go_game_walk.h"

namespace quendral {
namespace {

// Checks two ways of listing the games in an SGF collection against each other: `walk_go_trees`,
// which reads events and serves as the reference, and `GoTreeScan`, which takes raw bytes in
// pieces. Each row is flattened into one string by this function, so a difference in any field
// printed here fails the comparison and shows up readably. A summary field that is not printed
// here is not compared. The same awkward texts go through the walk, through `scan_go_games` and
// through feeds of several sizes.
std::string described(const GoGameSummary& s) {
  std::ostringstream out;
  out << s.number << " @" << s.offset << "+" << s.length << " moves " << s.moves << " " << int{s.width} << "x"
      << int{s.height} << " [" << s.black << "|" << s.white << "|" << s.black_rank << "|" << s.white_rank << "|"
      << s.result << "|" << s.date << "|" << s.event << "|" << s.round << "|" << s.place << "|" << s.game_name
      << "|" << s.komi << "|" << s.handicap << "|" << s.rules << "|" << s.charset << "]";
  return out.str();
}

// The callback returns true to ask for the next tree; returning false would end the walk early.
std::vector<std::string> rows_of_event_walk(std::string_view text) {
  std::vector<std::string> rows;
  SgfText reader(text);
  walk_go_trees(reader, nullptr, [&](GoGameSummary& row) {
    rows.push_back(described(row));
    return true;
  });
  return rows;
}

// One scan object lives across all pieces, since it has to remember an open bracket, a half-read
// name or a pending escape from one feed to the next. No call closes the input, so rows come only
// from `feed` itself. `piece` must be above 0, or the loop would not advance.
std::vector<std::string> scanned_in_pieces(std::string_view text, std::size_t piece) {
  std::vector<std::string> rows;
  GoTreeScan scan;
  for (std::size_t at = 0; at < text.size(); at += piece)
    scan.feed(text.substr(at, piece), [&](GoGameSummary& row) {
      rows.push_back(described(row));
      return true;
    });
  return rows;
}

// Puts 300 other properties ahead of PB, so both readers must agree on a name that comes late in a
// crowded root.
std::string many_root_properties() {
  std::string text = "(;";
  for (int i = 0; i < 300; ++i) text += "XX[" + std::to_string(i) + "]";
  return text + "PB[late];B[aa])";
}

const std::vector<std::string>& awkward_texts() {
  // `RowsOfAnAwkwardText` picks entries 1, 3 and 4 by position, so new texts belong at the end.
  static const std::vector<std::string> texts = {
      "junk (;PB[x]BR[3d]PW[y]SZ[19:13];B[aa];W[bb](;B[cc])(;B[dd]))\n()(",
      "(;Black[aa]White[bb]PlayerBlack[Ann];B[cc]BL[30]WL[20];W[dd]BW[ee])",
      "(;BBBBBBBBBBB[aa]GN[long names];B[aa])",
      "(;GN[a \\] (;B\\[aa\\]) \\\\]PB[x\\\\];C[(;];B[bb])",
      "(; [ (;B[aa]) ] GN[junk brackets];B[cc])",
      "(;AB [aa] [bb]\n\t[cc]PB [x];W  [dd])",
      "(;PB PW[y];B[aa]) (; ;B[bb]W[cc])",
      "(;B[aa](;W[bb](;B[cc])(;B[dd]))(;W[ee]))",
      "(B[aa]W[bb])(;GN[after a tree without nodes])",
      "(;GN[a](PB[inner];B[aa]) RE[B+R])",
      "(;GN[one node]C[only])",
      ")) (;GN[stray closes]) )",
      "(;CA[ISO-8859-1]PB[Jos\xe9]PW[\xe9t\xe9])",
      "(;GN[no end];B[aa]",
      "(;GN[escape at the end\\",
      "(;GN[x];C[a comment long enough \\] to be passed over \\\\\\] in runs \\\\]B[aa];"
      "C[\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\]W[bb]](;B[cc]))",
      "(;1[x]b[y]GN[digits and lower case];B[aa])",
      "(;SZ[9]KM[6.5]HA[2]RU[Japanese]DT[2024]EV[e]RO[1]PC[p];B[aa](;W[bb]))(;GN[second])",
      many_root_properties(),
  };
  return texts;
}

TEST(GoTreeScan, FindsWhatTheEventWalkFinds) {
  for (const std::string& text : awkward_texts()) {
    SCOPED_TRACE(text);
    const std::vector<std::string> expected = rows_of_event_walk(text);
    GoGameList list;
    SgfText reader(text);
    std::atomic<bool> cancel{false};
    scan_go_games(reader, list, cancel);
    std::vector<std::string> rows;
    for (const GoGameSummary& row : list.rows) rows.push_back(described(row));
    EXPECT_EQ(rows, expected);
    // Pieces of 1 byte cut every name, value and escape pair; the odd sizes move the cuts to other
    // places, and 64 takes many of these texts in one or two feeds.
    for (const std::size_t piece : {1, 2, 3, 5, 7, 64}) EXPECT_EQ(scanned_in_pieces(text, piece), expected) << piece;
  }
}

TEST(GoTreeScan, RowsOfAnAwkwardText) {
  // The walk above is the reference; these pin what it gives.
  const std::vector<std::string> rows = rows_of_event_walk(awkward_texts()[1] + awkward_texts()[3] + awkward_texts()[4]);
  // The three texts are joined without a separator, and each holds one tree.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0].find("moves 4 "), std::string::npos) << rows[0];  // Black, White, B, W
  EXPECT_NE(rows[0].find("[Ann|"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("moves 1 "), std::string::npos) << rows[1];
  // Escapes are resolved in the name: `\]` becomes `]` and `\\` becomes a single backslash. The
  // `(;B` inside it opens no tree and adds no move, which leaves B[bb] as the only one.
  EXPECT_NE(rows[1].find("|a ] (;B[aa]) \\|"), std::string::npos) << rows[1];
  // The bracketed tree is read as a variation that ends the main line.
  EXPECT_NE(rows[2].find("moves 1 "), std::string::npos) << rows[2];
}

TEST(GoTreeScan, StopsWhenAsked) {
  GoTreeScan scan;
  int seen = 0;
  // Row 1 returns true and row 2 returns false. `feed` passes that on as its own result, and the
  // third tree is not reported, so `seen` stops at 2.
  EXPECT_FALSE(scan.feed("(;)(;)(;)", [&](GoGameSummary& row) {
    ++seen;
    return row.number < 2;
  }));
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace quendral

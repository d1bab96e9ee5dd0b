// Scid databases: the moves of a game as bytes of the game file, index
// entries and names of both versions, whole games as PGN text, and the
// game list of a database as the board view opens it. A version 4 database
// made by Debian's tkscid from games of known moves, when it is installed.

#include "core/chess/scid_database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "core/chess/game_list.h"
#include "core/chess/pgn_game.h"
#include "core/chess/position.h"
#include "core/chess/san.h"
#include "core/chess/scid_moves.h"
#include "tests/support/file_io.h"
#include "tests/support/finished_game_list.h"
#include "tests/support/games_program.h"
#include "tests/support/scratch.h"

namespace quendral::chess {
namespace {

using testing::finished_game_list;
using testing::ScratchDir;
using testing::write_file;

// Checks the decoding of Scid databases from bytes put together by hand, and then from a database
// that Scid itself made. The small helpers write name records, index entries and headers, and the
// tests join them into index, name and game files in a scratch directory. A database is opened
// through its index, after which games are read as PGN text by number; the version 5 test and the
// last one also go through the game list. The last test writes random games as PGN, has tkscid
// import them, and compares the main lines that come back.
std::string scid_bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(ScidMoves, MoveBytesToMoveText) {
  const std::string queen_fen = "1k6/8/8/8/8/8/8/Q6K w - - 0 1";
  struct Case {
    const char* what;
    std::string game;
    std::string text;
  };
  // The two leading zeros are an empty tag list and a flag byte of 0 for the normal start; with 1
  // there, a FEN ending in a zero byte follows. Comment texts stand after the closing 0x0F, while
  // 0x0C marks their places among the moves. A byte that gives no possible move ends the decoding,
  // and the moves before it are kept. The queen's diagonal move takes two bytes: 0x7F is 64 plus
  // 63, the square h8 counted from a1 as 0, and 0x3F lacks the 64.
  const Case cases[] = {
      {"no moves", scid_bytes({0, 0, 0x0F}), ""},
      {"pawn one step", scid_bytes({0, 0, 0xC1, 0x0F}), "1.e3 "},
      {"pawn two steps", scid_bytes({0, 0, 0xCF, 0x0F}), "1.e4 "},
      {"knight off the board stops", scid_bytes({0, 0, 0x64, 0x0F}), ""},
      {"knight", scid_bytes({0, 0, 0x68, 0x0F}), "1.Nh3 "},
      {"black's reply", scid_bytes({0, 0, 0xCF, 0xCF, 0x0F}), "1.e4 1...e5 "},
      {"a variation", scid_bytes({0, 0, 0xCF, 0x0D, 0xBF, 0x0E, 0xCF, 0x0F}), "1.e4 ( 1.d4 ) 1...e5 "},
      {"a variation at once after another stops", scid_bytes({0, 0, 0xCF, 0x0D, 0x0D, 0xCF, 0x0F}), "1.e4 ( ) "},
      {"closing at the top level stops", scid_bytes({0, 0, 0xCF, 0x0E, 0xCF, 0x0F}), "1.e4 "},
      {"data ends in a variation", scid_bytes({0, 0, 0xCF, 0x0D, 0xBF}), "1.e4 ( 1.d4 ) "},
      {"glyph", scid_bytes({0, 0, 0xCF, 0x0B, 0x01, 0x0F}), "1.e4 $1 "},
      {"glyph as the last byte", scid_bytes({0, 0, 0xCF, 0x0B}), "1.e4 "},
      {"comment", scid_bytes({0, 0, 0xCF, 0x0C, 0x0F}) + "a}b" + std::string(1, '\0'), "1.e4 {a)b} "},
      {"blank comment", scid_bytes({0, 0, 0xCF, 0x0C, 0x0F}) + "   " + std::string(1, '\0'), "1.e4 "},
      {"comments dropped on a stop", scid_bytes({0, 0, 0xCF, 0x0C, 0x64}) + "lost", "1.e4 "},
      {"queen along a diagonal", scid_bytes({0, 1}) + queen_fen + scid_bytes({0, 0x10, 0x7F, 0x0F}), "1.Qh8+ "},
      {"queen's second byte out of range", scid_bytes({0, 1}) + queen_fen + scid_bytes({0, 0x10, 0x3F, 0x0F}), ""},
      // After castling the rook's entry is on f1 and the king's on g1.
      {"castling king side",
       scid_bytes({0, 0, 0xCF, 0xCF, 0x67, 0x61, 0x5A, 0x52, 0x0A, 0x0A, 0x74, 0x05, 0x0F}),
       "1.e4 1...e5 2.Nf3 2...Nf6 3.Bc4 3...Bc5 4.O-O 4...O-O 5.Re1 5...Kh8 "},
  };
  // Each token in the text is followed by a space, so the expected texts end in one. A "}" inside
  // a comment becomes ")", as it would otherwise close the PGN comment early.
  for (const Case& c : cases) EXPECT_EQ(decode_scid_game(c.game).move_text, c.text) << c.what;
}

TEST(ScidMoves, TagsAndStartPosition) {
  // A tag is a length and a name, then a length and a value. The byte 243 stands for the name
  // Annotator. The entry at 251 is read past without giving a tag, and 255 is followed by three
  // bytes with no length; misjudging either would lose the start position behind them.
  const ScidGame game =
      decode_scid_game(scid_bytes({3, 'F', 'o', 'o', 3, 'b', 'a', 'r', 243, 2, 'M', 'e', 251, 1, 'x', 255, 1, 2, 3, 0, 1}) +
                       "8/8/8/8/8/8/8/K6k w - - 0 1" + scid_bytes({0, 0x0F}));
  ASSERT_EQ(game.tags.size(), 2u);
  EXPECT_EQ(game.tags[0], (std::pair<std::string, std::string>{"Foo", "bar"}));
  EXPECT_EQ(game.tags[1], (std::pair<std::string, std::string>{"Annotator", "Me"}));
  EXPECT_EQ(game.fen, "8/8/8/8/8/8/8/K6k w - - 0 1");
  // A position that cannot be set up keeps its text and has no moves.
  const ScidGame bad = decode_scid_game(scid_bytes({0, 1}) + "not a position" + scid_bytes({0, 0xCF, 0x0F}));
  EXPECT_EQ(bad.fen, "not a position");
  EXPECT_EQ(bad.move_text, "");
  // Data ending inside the tags keeps those tags.
  EXPECT_EQ(decode_scid_game(scid_bytes({3, 'F', 'o', 'o', 3, 'b'})).tags.size(), 1u);
}

TEST(ScidDatabase, DatesAndEcoCodes) {
  // A date is year << 9 | month << 5 | day, and a part that is zero prints as question marks.
  // Month 14 is cut down to 12, and the year 999 is padded to four digits.
  EXPECT_EQ(scid_date_text(0), "????.??.??");
  EXPECT_EQ(scid_date_text(2024u << 9 | 7), "2024.??.07");
  EXPECT_EQ(scid_date_text(999u << 9 | 14u << 5 | 3), "0999.12.03");
  EXPECT_EQ(scid_eco_text(0), "");
  // Each code covers 131 values counted from 1, so 132 is A01. 65500 gives (65500 - 1) / 131 =
  // 499, the last of the 500 codes, E99; 0 and 65501 lie outside and give no text.
  EXPECT_EQ(scid_eco_text(1), "A00");
  EXPECT_EQ(scid_eco_text(65500), "E99");
  EXPECT_EQ(scid_eco_text(65501), "");
}

// Writes the lowest byte first over four bytes that must already exist; the string does not grow.
void put_scid_le32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// The record starts with length << 3 | kind, written in groups of seven bits, lowest first. "Open"
// of kind 1 gives 4 << 3 | 1 = 33, a single byte; a name of 16 characters and kind 0 gives 128,
// which takes the two bytes 0x80 0x01.
std::string name_record5(int kind, const std::string& text) {
  std::uint64_t value = static_cast<std::uint64_t>(text.size()) << 3 | static_cast<unsigned>(kind);
  std::string out;
  // The loop runs at least once, so an empty name of kind 0 still gets its zero byte.
  do {
    std::uint8_t b = value & 0x7F;
    value >>= 7;
    // The high bit says that another byte follows, so it is set only if something is left after
    // the shift.
    if (value != 0) b |= 0x80;
    out += static_cast<char>(b);
  } while (value != 0);
  return out + text;
}

struct Game5 {
  // white and black are positions in the list of player names, counted from 0 in the order of the
  // records. The dates are packed as scid_date_text reads them.
  std::uint32_t white, black, date, elo_white, event_date;
  bool start_position;
  std::uint32_t plies, eco, result;
  std::string game;
};

// A version 5 database of these games beside `base` (".si5", ".sn5", ".sg5").
void write_scid5(const std::filesystem::path& base, const std::vector<Game5>& games, const std::string& names) {
  std::string index, game_file;
  for (const Game5& g : games) {
    // Fields not set below stay zero, so the event, site and round of each game are the first name
    // of their kind.
    std::string e(SCID5_ENTRY, '\0');
    put_scid_le32(e, 0, g.white);
    put_scid_le32(e, 4, g.black);
    // The date takes the low 20 bits: 2024 << 9 is 1036288, just under 1 << 20 = 1048576, so the
    // rating above it is not touched.
    put_scid_le32(e, 20, g.date | g.elo_white << 20);
    put_scid_le32(e, 24, g.event_date);
    // Bit 4 marks a game with its own start position. The ply count begins at bit 22, which leaves
    // ten bits, so it must stay below 1024.
    put_scid_le32(e, 28, (g.start_position ? 16u : 0u) | g.plies << 22);
    put_scid_le32(e, 32, static_cast<std::uint32_t>(g.game.size()) << 15);
    // The offset is the size of the game file before this game is added, so this must come ahead
    // of the append below.
    put_scid_le32(e, 36, static_cast<std::uint32_t>(game_file.size()));
    put_scid_le32(e, 44, g.eco | g.result << 16);
    index += e;
    game_file += g.game;
  }
  write_file(base.string() + ".si5", index);
  write_file(base.string() + ".sn5", names);
  write_file(base.string() + ".sg5", game_file);
}

TEST(ScidDatabase, VersionFiveGamesAsPgnAndInTheList) {
  ScratchDir dir;
  // The quotes, the backslash and the outer spaces are there to be changed: PGN text turns quotes
  // into ' and the backslash into /, the game list shows them as stored, and both trim the spaces.
  const std::string names = name_record5(0, "Smith \"Jr\" \\ B") + name_record5(0, " Anand ") +
                            name_record5(1, "Open") + name_record5(2, "Here") + name_record5(3, "1");
  const std::uint32_t date = 2024u << 9 | 7, event_date = 2024u << 9 | 1u << 5 | 1;
  write_scid5(dir / "base",
              {
                  {0, 1, date, 2700, event_date, false, 2, 1, 1, scid_bytes({0, 0, 0xCF, 0xCF, 0x0F})},
                  {1, 0, 0, 0, 0, true, 1, 0, 0, scid_bytes({0, 1}) + "1k6/8/8/8/8/8/8/Q6K w - - 0 1" + scid_bytes({0, 0x10, 0x7F, 0x0F})},
                  {1, 7, 0, 0, 0, false, 0, 0, 3, scid_bytes({0, 0, 0x0F})},
              },
              names);
  // Named in capitals: still version 5.
  std::filesystem::rename(dir / "base.si5", dir / "Base.SI5");
  // The name and game files keep small letters in their endings, so they have to be found from an
  // index whose ending is in capitals.
  std::filesystem::rename(dir / "base.sn5", dir / "Base.sn5");
  std::filesystem::rename(dir / "base.sg5", dir / "Base.sg5");
  auto db = open_scid_index((dir / "Base.SI5").string());
  ASSERT_TRUE(db) << db.error().debug_text();
  EXPECT_EQ(db->game_count, 3u);
  EXPECT_EQ(read_scid_games(*db, 0).value_or(""),
            "[Event \"Open\"]\n[Site \"Here\"]\n[Date \"2024.??.07\"]\n[Round \"1\"]\n[White \"Smith 'Jr' / B\"]\n"
            "[Black \"Anand\"]\n[Result \"1-0\"]\n[WhiteElo \"2700\"]\n[ECO \"A00\"]\n[EventDate \"2024.01.01\"]\n\n"
            "1.e4 1...e5 1-0\n");
  // Games are numbered from 0, so with three games 3 is the first number that is refused.
  const auto unknown = read_scid_games(*db, 3);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().detail(), "no such game");

  // Every game is listed, the one from a stored position too, and each
  // loads as the game of its row.
  auto file = finished_game_list(dir / "Base.SI5");
  ASSERT_TRUE(file);
  // Rows count from 0 but the shown number from 1. The fallback makes a missing row fail here,
  // before the rows are dereferenced below.
  ASSERT_EQ(describe_listed_game(*file, 2).value_or(GameRowText{}).number, 3u);
  EXPECT_EQ(describe_listed_game(*file, 0)->white, "Smith \"Jr\" \\ B");
  EXPECT_EQ(describe_listed_game(*file, 0)->date, "2024");
  EXPECT_EQ(describe_listed_game(*file, 0)->eco, "A00");
  EXPECT_EQ(describe_listed_game(*file, 1)->white, "Anand");
  EXPECT_EQ(describe_listed_game(*file, 2)->black, "");  // a number beyond the names
  EXPECT_EQ(describe_listed_game(*file, 2)->result, "\u00bd-\u00bd");
  auto from_position = read_listed_game(*file, 1);
  ASSERT_TRUE(from_position) << from_position.error().debug_text();
  EXPECT_EQ(from_position->tag("FEN"), "1k6/8/8/8/8/8/8/Q6K w - - 0 1");
  ASSERT_EQ(from_position->nodes.size(), 1u);
  EXPECT_EQ(from_position->nodes[0].san, "Qh8+");
  EXPECT_FALSE(from_position->error_note);
  auto first = read_listed_game(*file, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->tag("White"), "Smith 'Jr' / B");
  EXPECT_EQ(first->nodes.size(), 2u);
}

TEST(ScidDatabase, VersionFiveNamesEndAtAnUnknownKind) {
  ScratchDir dir;
  write_scid5(dir / "b", {{0, 1, 0, 0, 0, false, 0, 0, 0, scid_bytes({0, 0, 0x0F})}},
              name_record5(0, "First") + name_record5(4, "?") + name_record5(0, "Second"));
  auto db = open_scid_index((dir / "b.si5").string());
  ASSERT_TRUE(db);
  // The record of kind 4 ends the reading, so "Second" is not taken although it is well formed.
  // Black's number 1 then has no name, and the PGN text shows "?".
  EXPECT_EQ(db->names[0], std::vector<std::string>{"First"});
  EXPECT_NE(read_scid_games(*db, 0).value_or("").find("[Black \"?\"]"), std::string::npos);
}

// Numbers in a version 4 header have the high byte first, unlike version 5. The version 400
// becomes 1 and 0x90, and a count of 1000 becomes 0, 3 and 0xE8; the count has three bytes, so it
// must stay below 1 << 24.
std::string scid4_header(std::uint32_t games, std::uint32_t version = 400) {
  std::string h(SCID4_HEADER, '\0');
  h.replace(0, 7, "Scid.si");
  h[8] = static_cast<char>(version >> 8);
  h[9] = static_cast<char>(version & 0xFF);
  h[14] = static_cast<char>(games >> 16);
  h[15] = static_cast<char>(games >> 8 & 0xFF);
  h[16] = static_cast<char>(games & 0xFF);
  return h;
}

// Two players: "Ann", then a record of length 6 whose prefix byte 5 is
// longer than the 3 bytes before it, so 3 are kept and "Bob" follows.
std::string scid4_names() {
  std::string n(36, '\0');
  n.replace(0, 7, "Scid.sn");
  n[14] = 2;
  n[26] = 1;  // highest use count of players: one byte each
  // A record is a two-byte number, a use count, a length and the text. The first one has no prefix
  // byte, as no name comes before it to share letters with.
  n += scid_bytes({0, 0, 1, 3}) + "Ann";
  n += scid_bytes({0, 1, 1, 6, 5}) + "Bob";
  return n;
}

TEST(ScidDatabase, VersionFourIndexAndNames) {
  ScratchDir dir;
  write_file(dir / "a.sn4", scid4_names());
  write_file(dir / "a.sg4", scid_bytes({0, 0, 0xCF, 0x0F}));
  // The header claims 1000 games but no entry follows. The count must come from the entries that
  // are there, 0 here and 1 once an entry is added below.
  write_file(dir / "a.si4", scid4_header(1000));
  auto empty = open_scid_index((dir / "a.si4").string());
  ASSERT_TRUE(empty) << empty.error().debug_text();
  EXPECT_EQ(empty->game_count, 0u);
  EXPECT_EQ(empty->names[0], (std::vector<std::string>{"Ann", "AnnBob"}));

  std::string entry(SCID4_ENTRY, '\0');
  entry[5] = 4;                                // game length
  entry[13] = 1;                               // black: name 1
  entry[21] = 0x10;                            // result 1
  entry[23] = static_cast<char>(131 >> 8);     // ECO value 132: A01
  entry[24] = static_cast<char>(132 & 0xFF);
  // 2001 << 9 is 0x0FA200, so byte 26 gets 0x0F, byte 27 gets 0xA2, and the zero low byte needs no
  // assignment.
  entry[27] = static_cast<char>((2001u << 9) >> 8 & 0xFF);
  entry[26] = static_cast<char>((2001u << 9) >> 16 & 0xFF);
  entry[30] = static_cast<char>(0xA0);  // white Elo 0x7A0 = 1952 with bits 12-15 set
  entry[29] = static_cast<char>(0xF7);
  entry[37] = 1;
  write_file(dir / "a.si4", scid4_header(1000) + entry);
  auto one = open_scid_index((dir / "a.si4").string());
  ASSERT_TRUE(one);
  EXPECT_EQ(one->game_count, 1u);
  const ScidEntry e = decode_scid4_entry(entry);
  EXPECT_EQ(e.eco, "A01");
  EXPECT_EQ(e.white_elo, 1952u);
  EXPECT_EQ(e.result, 1u);
  EXPECT_EQ(e.date, "2001.??.??");
  EXPECT_EQ(read_scid_games(*one, 0).value_or(""),
            "[Event \"?\"]\n[Site \"?\"]\n[Date \"2001.??.??\"]\n[Round \"?\"]\n[White \"Ann\"]\n"
            "[Black \"AnnBob\"]\n[Result \"1-0\"]\n[WhiteElo \"1952\"]\n[ECO \"A01\"]\n\n1.e4 1-0\n");

  // One case each for a header cut short, a wrong opening text and a version that is not accepted.
  // The name and game files beside the index stay as they were, so the index alone causes the
  // refusal.
  const std::pair<std::string, std::string> refused[] = {
      {scid4_header(0).substr(0, 181), "not a SCID database: index too short"},
      {"Scid.sx" + scid4_header(0).substr(7), "not a SCID database: index"},
      {scid4_header(0, 500), "not a SCID database: index version"},
  };
  for (const auto& [index, why] : refused) {
    write_file(dir / "a.si4", index);
    auto bad = open_scid_index((dir / "a.si4").string());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().detail(), why);
  }
}

// 1,000 games of random legal moves, some with a variation and a comment,
// as PGN text.
std::string random_scid_games(std::vector<std::vector<std::string>>& main_lines) {
  std::mt19937 random(77);
  std::string text;
  for (int g = 0; g < 1000; ++g) {
    Position position = Position::start();
    std::string moves;
    std::vector<std::string> line;
    const int plies = 1 + static_cast<int>(random() % 80);
    for (int ply = 0; ply < plies; ++ply) {
      MoveList legal;
      position.legal_moves(legal);
      if (legal.empty()) break;
      const Move move = legal[random() % legal.size()];
      // Black's moves are numbered too, as in "2... ", which keeps the text readable after a
      // variation or a comment.
      const std::string number = std::to_string(position.fullmove_number()) +
                                 (position.side_to_move() == Color::White ? ". " : "... ");
      const std::string san = san_of_move(position, move);
      moves += number + san + " ";
      // The fourth move gets a variation if there is another legal move; without that condition
      // the search for a different one would run past the end of the list.
      if (ply == 3 && legal.size() > 1) {
        std::size_t other_at = 0;
        while (legal[other_at] == move) ++other_at;
        const Move other = legal[other_at];
        // The variation replaces the move just written, so its SAN is made from the same position,
        // before play() changes it.
        moves += "( " + number + san_of_move(position, other) + " ) ";
      }
      if (ply == 5) moves += "{ note " + std::to_string(g) + " } ";
      line.push_back(san);
      position.play(move);
    }
    main_lines.push_back(line);
    text += "[Event \"Random " + std::to_string(g) + "\"]\n[White \"W" + std::to_string(g % 37) +
            "\"]\n[Black \"B\"]\n[Result \"*\"]\n\n" + moves + "*\n\n";
  }
  return text;
}

// Follows the first root move and then the first child of each node, which leaves the variations
// out. An empty game gives an empty line.
std::vector<std::string> scid_main_line(const GameRecord& game) {
  std::vector<std::string> line;
  if (game.root_moves.empty()) return line;
  for (std::uint32_t node = game.root_moves.front();;) {
    line.push_back(game.nodes[node].san);
    if (game.nodes[node].children.empty()) break;
    node = game.nodes[node].children.front();
  }
  return line;
}

TEST(ScidDatabase, ADatabaseMadeByScidGivesTheGamesItWasMadeFrom) {
  const auto tkscid = testing::games_program("tkscid");
  if (!tkscid) GTEST_SKIP() << "tkscid (Debian package scid) is not installed";
  ScratchDir dir;
  std::vector<std::vector<std::string>> lines;
  // This call also fills lines with the main line of each game, which the loop below compares
  // against.
  write_file(dir / "in.pgn", random_scid_games(lines));
  const std::string base = (dir / "made").string();
  write_file(dir / "make.tcl", "set b [sc_base create " + base + "]\nsc_base import $b " + (dir / "in.pgn").string() +
                                   "\nsc_base close $b\nexit 0\n");
  ASSERT_EQ(std::system(("'" + *tkscid + "' '" + (dir / "make.tcl").string() + "' > /dev/null 2>&1").c_str()), 0);
  auto db = open_scid_index(base + ".si4");
  ASSERT_TRUE(db) << db.error().debug_text();
  ASSERT_EQ(db->game_count, 1000u);
  for (std::uint32_t g = 0; g < 1000; ++g) {
    auto text = read_scid_games(*db, g);
    ASSERT_TRUE(text);
    const GameRecord game = parse_pgn_game(*text);
    ASSERT_EQ(scid_main_line(game), lines[g]) << *text;
    EXPECT_FALSE(game.error_note) << *text;
    EXPECT_EQ(game.tag("Event"), "Random " + std::to_string(g));
    // A line longer than 3 reached the fourth move, where the variation was written; one longer
    // than 5 reached the sixth, where the comment was.
    if (lines[g].size() > 3) {
      EXPECT_NE(text->find(" ( "), std::string::npos) << *text;
    }
    if (lines[g].size() > 5) {
      EXPECT_NE(text->find("{note " + std::to_string(g) + "}"), std::string::npos) << *text;
    }
  }
  // The same games through the game list.
  auto file = finished_game_list(base + ".si4");
  ASSERT_TRUE(file);
  // The rows are read with the list's lock held, as the list can be shared with the code that
  // fills it.
  std::lock_guard lock(file->list->lock);
  ASSERT_EQ(file->list->rows.size(), 1000u);
  // The ply count of the row is that of the main line, without the moves of the variation.
  EXPECT_EQ(file->list->rows[999].plies, lines[999].size());
}

}  // namespace
}  // namespace quendral::chess

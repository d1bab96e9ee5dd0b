// ChessBase databases and archives, as the board view, the summary text and
// the loading of one game read them: a database and its companions written
// byte by byte, listed, summarised and loaded game by game; the archive
// unpacker's checks, blocks and cache.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "core/chess/cba_annotations.h"
#include "core/chess/cbh_database.h"
#include "core/chess/cbv_archive.h"
#include "core/chess/game_list.h"
#include "core/chess/game_of_hit.h"
#include "core/chess/game_summary.h"
#include "tests/support/chessbase_bytes.h"
#include "tests/support/finished_game_list.h"
#include "tests/support/scratch.h"

namespace quendral::chess {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::be_bytes;
using testing::CbhGame;
using testing::ScratchDir;
using testing::write_file;

// The 28 bytes of a set-up block for the placement of a FEN (ranks 8 to 1).
std::string setup_block(const std::string& placement, bool black_to_move, std::uint8_t rights, std::uint8_t move) {
  // A FEN runs rank by rank from the eighth down, while the block runs file by file from a1 up.
  // The board in between turns one order into the other.
  char board[8][8] = {};  // [file][rank]
  int rank = 7, file = 0;
  for (char c : placement) {
    if (c == '/') {
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      board[file++][rank] = c;
    }
  }
  // An empty square is the single bit 0. A piece is a 1, a bit for black, and its place in "
  // kqnbrp" as three bits: a white rook is 1 0 101 and a black pawn 1 1 110.
  std::string bits;
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r) {
      const char c = board[f][r];
      if (c == 0) {
        bits += '0';
        continue;
      }
      const int code = static_cast<int>(std::string(" kqnbrp").find(static_cast<char>(std::tolower(c))));
      bits += '1';
      bits += std::islower(c) ? '1' : '0';
      for (int b = 2; b >= 0; --b) bits += (code >> b & 1) ? '1' : '0';
    }
  std::string out{'\0', static_cast<char>(black_to_move ? 16 : 0), static_cast<char>(rights), static_cast<char>(move)};
  // n pieces take 64 + 4n bits, so 32 pieces fill the 192 exactly and fewer are padded with zeros.
  // The 24 bytes made from them and the 4 before give the 28.
  bits.resize(192, '0');
  for (std::size_t i = 0; i < 192; i += 8) out += static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2));
  return out;
}

// Game data of the .cbg: flags, length, then the rest.
std::string game_data(std::uint8_t flags, const std::string& rest) { return static_cast<char>(flags) + be_bytes(4 + rest.size(), 3) + rest; }

// The head is 3 + 4 + 3 + 4 = 14 bytes long, and the length written at its end counts the head as
// well as the entries.
std::string annotation_block(std::uint32_t game, const std::string& entries) {
  return be_bytes(game, 3) + std::string("\x01\x00\x0E\x0E", 4) + std::string(3, '\0') + be_bytes(14 + entries.size(), 4) +
         entries;
}
// The mask cuts the position to three bytes, so -1, the place before the first move, is written as
// FF FF FF. The size counts the 6 bytes of position, kind and size too.
std::string annotation(std::int32_t position, std::uint8_t kind, const std::string& data) {
  return be_bytes(static_cast<std::uint32_t>(position) & 0xFFFFFF, 3) + static_cast<char>(kind) + be_bytes(6 + data.size(), 2) + data;
}

// A database "games" whose move and annotation files are named in upper
// case: games 1, 4 and 5 are readable, 2 and 3 are not.
struct ClubDatabase {
  ScratchDir dir;
  fs::path cbh = dir / "games.cbh";
  ClubDatabase() {
    const std::string plain = game_data(0, "");
    const std::string setup = game_data(0x40, setup_block("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", false, 15, 1));
    // The four filler bytes and the 4 bytes of the plain game put the set-up game at offset 8,
    // which is what fourth.game_at holds.
    write_file(dir / "GAMES.CBG", std::string(4, '\0') + plain + setup);
    const std::string entries = annotation(-1, 0x02, std::string("\0\0", 2) + "Opening {idea}\tnote") +
                                annotation(-1, 0x21, std::string("\xDD\xFF\x00\x00\x14\x00", 6));
    // The 26 filler bytes place the block where fifth.notes_at points, and the block carries the
    // game's number 5.
    write_file(dir / "GAMES.CBA", std::string(26, '\0') + annotation_block(5, entries));
    // Games refer to these players by index. 1 has a quote, a backslash and a first name of
    // spaces, 2 is empty like a deleted player, and 3 has a line feed and a byte that is not
    // UTF-8.
    write_file(dir / "games.cbp",
               testing::cbh_names_bytes(50, {{{0, "Alpha"}, {30, "Ann"}},
                                             {{0, "Be\"ta\\"}, {30, "   "}},
                                             {},
                                             {{0, "Line\nFeed"}, {30, "Jos\xE9"}}}));
    write_file(dir / "games.cbt", testing::cbh_names_bytes(70, {{{0, "Harbour Open"}, {40, "Riverton"}}}));
    CbhGame first;
    first.game_at = 4;
    first.white = 0;
    first.black = 1;
    first.year = 1999;
    first.month = 5;
    first.day = 7;
    first.round = 3;
    first.white_elo = 2700;
    // The opening code divided by 128 counts from 1 for A00 to 500 for E99. So 128 is A00, 64127 /
    // 128 gives 500 and still E99, and 64128 / 128 gives 501, which is no opening.
    first.eco = 128;
    // The second and third games differ from the first in their flags alone, so the flags are the
    // only reason for them to be left out.
    CbhGame second = first;
    second.flags = 0x03;
    CbhGame third = first;
    third.flags = 0x81;
    CbhGame fourth;
    fourth.flags = 0x05;
    fourth.game_at = 4 + 4;
    fourth.white = 3;
    fourth.black = 2;
    // The tournament file has a single entry, number 0, so 7 leads nowhere.
    fourth.tournament = 7;
    fourth.result = 7;
    fourth.round = 0;
    fourth.sub_round = 2;
    fourth.eco = 64127;
    CbhGame fifth = first;
    // Lies far past the end of the .cbg, so the moves cannot be read while the header and the
    // annotations still can.
    fifth.game_at = 100000;
    fifth.notes_at = 26;
    fifth.eco = 64128;
    fifth.result = 1;
    write_file(cbh, testing::cbh_file_bytes({first, second, third, fourth, fifth}));
  }
};

TEST(ChessBaseDatabase, ListedGamesLoadedAsTheBoardViewDoes) {
  ClubDatabase db;
  auto file = testing::finished_game_list(db.cbh);
  ASSERT_TRUE(file);
  // The second note has braces, which would end a PGN comment early. It is expected back without
  // them, in the comment of the game whose data cannot be read.
  file->cbh_notes = {"castling note", "cut {note}"};
  {
    // The rows are shared under this lock, which is held only for this block and released before
    // the games are described and read.
    std::lock_guard lock(file->list->lock);
    EXPECT_FALSE(file->list->error);
    ASSERT_EQ(file->list->rows.size(), 3u);
    // A row's position is the game's number in the database and counts the skipped games too. The
    // calls below take the row's index instead, so index 1 is game 4.
    EXPECT_EQ(file->list->rows[0].position, 1u);
    EXPECT_EQ(file->list->rows[1].position, 4u);
    EXPECT_EQ(file->list->rows[2].position, 5u);
  }
  auto row = describe_listed_game(*file, 0);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->white, "Alpha, Ann");
  EXPECT_EQ(row->black, "Be\"ta\\");
  EXPECT_EQ(row->event, "Harbour Open");
  EXPECT_EQ(row->date, "1999.05.07");
  EXPECT_EQ(row->eco, "A00");
  EXPECT_EQ(row->result, "1-0");
  EXPECT_EQ(row->white_rating, 2700);

  auto first = read_listed_game(*file, 0);
  ASSERT_TRUE(first) << first.error().debug_text();
  EXPECT_EQ(first->tag("Site"), "Riverton");
  EXPECT_EQ(first->tag("Round"), "3");
  // A quote and a backslash are escaped in the tag line and read back.
  EXPECT_EQ(first->tag("Black"), "Be\"ta\\");
  EXPECT_EQ(first->tag("ECO"), "A00");
  EXPECT_EQ(first->intro_comment, "");
  EXPECT_EQ(first->result, "1-0");

  // A line feed in a name is dropped rather than ending the tag line; name
  // bytes that are not UTF-8 are Windows-1252; a deleted player, a missing
  // tournament and a round without its number give no tag.
  auto fourth = read_listed_game(*file, 1);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->tag("White"), "LineFeed, Jos\u00e9");
  EXPECT_EQ(fourth->tag("Black"), std::nullopt);
  EXPECT_EQ(fourth->tag("Event"), std::nullopt);
  EXPECT_EQ(fourth->tag("Round"), std::nullopt);
  EXPECT_EQ(fourth->tag("Date"), "????.??.??");
  EXPECT_EQ(fourth->tag("ECO"), "E99");
  EXPECT_EQ(fourth->tag("Result"), "*");
  // The game starts from a stored position.
  EXPECT_EQ(fourth->tag("SetUp"), "1");
  // This comes from the 28 bytes of the set-up block: the rights value 15 gives KQkq and the last
  // byte the move number 1.
  EXPECT_EQ(fourth->tag("FEN"), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");

  // Game data past the end of the file: the tags, the note and the opening
  // annotations.
  auto fifth = read_listed_game(*file, 2);
  ASSERT_TRUE(fifth);
  EXPECT_EQ(fifth->tag("ECO"), std::nullopt);
  EXPECT_EQ(fifth->tag("Result"), "1/2-1/2");
  EXPECT_THAT(fifth->intro_comment, HasSubstr("cut note"));
  EXPECT_THAT(fifth->intro_comment, HasSubstr("Opening (idea) note"));
  EXPECT_TRUE(fifth->nodes.empty());

  EXPECT_EQ(game_file_summary_text(db.cbh.string()).value_or("").find("Alpha, Ann \u2013 Be\"ta\\ \u00b7 Harbour Open"), 0u);
  // A search hit opens the row its game has in the list.
  EXPECT_EQ(find_game_of_hit(db.cbh.string(), "\x01LineFeed\x02, Jos\u00e9"), 1u);
  EXPECT_EQ(find_game_of_hit(db.cbh.string(), "\x01Harbour\x02 Open"), 0u);
}

TEST(ChessBaseDatabase, HeadersAndGameNumbersThatAreRefused) {
  ClubDatabase db;
  // One byte short of the 46 that a header needs. The next file has all 46, so it is refused for
  // what they contain and not for their number.
  write_file(db.dir / "short.cbh", std::string(45, '\0'));
  std::string swapped(46, '\0');
  swapped[3] = 0x2E;
  write_file(db.dir / "swapped.cbh", swapped);
  struct Case {
    fs::path path;
    std::uint32_t number;
    const char* error;
  };
  // The error text depends on the kind of failure: a bad header is refused whatever number is
  // asked for, while in a good database the number is at fault. 0 lies before the first game and 6
  // just after the fifth.
  const Case cases[] = {
      {db.dir / "short.cbh", 1, "no ChessBase header"},
      {db.dir / "swapped.cbh", 1, "not a ChessBase database"},
      {db.cbh, 0, "no such game"},
      {db.cbh, 2, "no such game"},  // flags 0x03
      {db.cbh, 3, "no such game"},  // flags 0x81
      {db.cbh, 6, "no such game"},  // the record count
  };
  for (const Case& c : cases) {
    auto text = read_cbh_games(c.path.string(), c.number);
    ASSERT_FALSE(text) << c.path << " " << c.number;
    EXPECT_EQ(text.error().detail(), c.error) << c.path << " " << c.number;
  }
  // For the list the same failure is no failed call: the list comes back and carries the error,
  // which is read under its lock.
  auto listed = testing::finished_game_list(db.dir / "short.cbh");
  ASSERT_TRUE(listed);
  std::lock_guard lock(listed->list->lock);
  ASSERT_TRUE(listed->list->error);
  EXPECT_EQ(listed->list->error->detail(), "no ChessBase header");
}

TEST(ChessBaseDatabase, Chess960SetUpPositionsAndAnnotationsOfTheStart) {
  ScratchDir dir;
  // Counted file by file from a1 = 0, as in setup_block, 32 and 39 are e1 and e8, where the kings
  // stand. 40, 24, 47 and 31 are f1, d1, f8 and d8, the squares of the rooks.
  std::string block960;
  for (int square : {32, 39, 40, 24, 47, 31, 0, 0}) block960 += static_cast<char>(square);
  const std::string data =
      game_data(0x40 | 10, setup_block("bqnrkrnb/pppppppp/8/8/8/8/PPPPPPPP/BQNRKRNB", false, 15, 1) + block960);
  write_file(dir / "x.cbg", std::string(4, '\0') + data);
  // No name file is written beside this database, so the game is read without one and has no White
  // tag. Of the FEN only the part up to the side to move is compared.
  CbhGame game;
  game.game_at = 4;
  write_file(dir / "x.cbh", testing::cbh_file_bytes({game}));
  auto text = read_cbh_games((dir / "x.cbh").string(), 1);
  ASSERT_TRUE(text) << text.error().debug_text();
  EXPECT_THAT(*text, HasSubstr("[Variant \"Chess960\"]\n[SetUp \"1\"]\n[FEN \"bqnrkrnb/pppppppp/8/8/8/8/PPPPPPPP/BQNRKRNB w "));
  EXPECT_EQ(text->find("[White"), std::string::npos);
}

TEST(ChessBaseAnnotations, AttachedToMovesAndWrittenAsMoveText) {
  CbhGameTree tree;
  // Adds a move and returns its index in tree.nodes, by which later moves name their parent. The
  // node is stored before its index is linked, and the vector may move its elements when it grows,
  // so indices are used here and not pointers.
  const auto add = [&](std::string san, std::optional<std::uint32_t> parent, std::uint32_t number, bool white) {
    CbhMove m;
    m.san = std::move(san);
    m.parent = parent;
    m.move_number = number;
    m.white = white;
    tree.nodes.push_back(m);
    const auto at = static_cast<std::uint32_t>(tree.nodes.size() - 1);
    (parent ? tree.nodes[*parent].children : tree.root_moves).push_back(at);
    return at;
  };
  const auto e4 = add("e4", std::nullopt, 1, true);
  const auto d4 = add("d4", std::nullopt, 1, true);
  add("d5", d4, 1, false);
  const auto e5 = add("e5", e4, 1, false);
  add("Nf3", e5, 2, true);
  // The first number is the index of a move in the order added above: 0 is e4 and 3 is e5. -1
  // belongs to the start, and 99, past the last move, ends up on Nf3. The evaluation has its low
  // byte first: DD FF is -35, written as -0.35.
  const std::vector<CbaAnnotation> notes = {
      {0, 0x03, std::string("\x01\x00\x00", 3)},
      {0, 0x04, std::string("\x02\x25\x09\x25", 4)},  // e5 is square 37; colour 9 is none
      {-1, 0x03, std::string("\x01\x0E", 2)},
      {-1, 0x82, std::string("\0\0a {x}\n\tb", 10)},
      {3, 0x21, std::string("\xDD\xFF\x00\x00\x00\x00", 6)},
      {3, 0x07, std::string("\x00\x05\x07\x00", 4)},
      {3, 0x07, std::string("\x00\x3C\x07\x00", 4)},  // 60 minutes: none
      {3, 0x21, std::string("\x00\x00\x01\x00\x00\x00", 6)},  // mate in 0: none
      {99, 0x02, std::string("\0\0end", 5)},
  };
  merge_cba_annotations(tree, notes);
  // Braces become round brackets, and the line feed and tab together become one space, so the text
  // can stand inside a PGN comment. The move mark given for the start leaves no trace.
  EXPECT_EQ(tree.intro_comment, "a (x) b");
  // After the variation Black's move is written with its number again, as "1... e5". The two marks
  // that came with e5 share one comment.
  EXPECT_EQ(cbh_movetext(tree),
            "1. e4 $1 {[%csl Ge5]} ( 1. d4 d5 ) 1... e5 {[%eval -0.35] [%emt 0:05:07]} 2. Nf3 {end} ");
  EXPECT_EQ(cbh_movetext(CbhGameTree{}), "");
}

// The archives below are unpacked into a cache folder of the test's own.
class ChessBaseArchive : public ::testing::Test {
 protected:
  // Has to be set before the first archive is read, so that the unpacked files land in the scratch
  // folder and not in the user's cache.
  void SetUp() override { env.set("XDG_CACHE_HOME", cache.path().string()); }
  // The process id is part of the path, so each running process unpacks into a folder of its own.
  fs::path cbv_dir() const { return cache / "quendral" / "cbv" / std::to_string(::getpid()); }
  ScratchDir cache;
  ScratchDir dir;
  testing::ScopedEnv env;
};

// "AAAAAAAA", 66 spaces, "abcdefghij" and "abcd" from three LZ tokens, ten
// literals and a copy.
const std::string kLzPayload =
    std::string("\x08\xC0\x05\x41\x1F\x02\x20", 7) + "abcdefghij" + std::string("\x47\x00", 2);
// 8 + 66 + 10 + 4 = 88 bytes, the size that club_archive states for this member by default.
const std::string kLzOutput = std::string(8, 'A') + std::string(66, ' ') + "abcdefghij" + "abcd";

// Values 0 and 1 with codes 0 and 1, three values, the bits 0 1 1.
std::string huffman_payload() {
  // Each of the 256 byte values has a code length of 4 bits, followed by that many code bits.
  // Values 0 and 1 have length 1 and take 5 bits each; the other 254 have length 0 and take 4.
  // With the three data bits that is 10 + 1016 + 3 = 1029 bits, padded to 1032, or 129 bytes.
  std::string bits = "00010" "00011";
  bits += std::string(254 * 4, '0');
  bits += "011";
  while (bits.size() % 8) bits += '0';
  std::string out = be_bytes(3, 2);
  for (std::size_t i = 0; i < bits.size(); i += 8) out += static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2));
  return out;
}

// Packs the club database with names in mixed case, plus one member per compression kind. The last
// two members share neither the base name nor the folder of Club.CBH and must not be unpacked.
// Another lz_size makes the stated size of club.cba disagree with its 88 unpacked bytes.
std::string club_archive(const ClubDatabase& db, std::uint64_t lz_size = 88) {
  return testing::cbv_file_bytes({
      testing::stored_member("Club.CBH", testing::read_file(db.cbh)),
      testing::stored_member("club.cbp", testing::read_file(db.dir / "games.cbp")),
      testing::stored_member("CLUB.cbt", testing::read_file(db.dir / "games.cbt")),
      testing::stored_member("club.cbg", testing::read_file(db.dir / "GAMES.CBG")),
      {"club.cba", testing::cbv_block(1, kLzPayload), lz_size},
      {"club.cbj", testing::cbv_block(2, huffman_payload()), 3},
      testing::stored_member("other.cbg", "x"),
      testing::stored_member("dir/club.cbp", "x"),
  });
}

TEST_F(ChessBaseArchive, ListedAndUnpackedBlockByBlock) {
  ClubDatabase db;
  write_file(dir / "club.cbv", club_archive(db));
  auto file = testing::finished_game_list(dir / "club.cbv");
  ASSERT_TRUE(file);
  {
    std::lock_guard lock(file->list->lock);
    // The message is evaluated only when the check fails, so the error is not read while there is
    // none.
    EXPECT_FALSE(file->list->error) << file->list->error->debug_text();
    EXPECT_EQ(file->list->rows.size(), 3u);
  }
  EXPECT_EQ(file->size, 2 * fs::file_size(dir / "club.cbv"));
  auto fourth = read_listed_game(*file, 1);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->tag("White"), "LineFeed, Jos\u00e9");
  EXPECT_EQ(game_file_summary_text((dir / "club.cbv").string()), game_file_summary_text(db.cbh.string()));

  // The result is kept in a variable while the folder is looked at, because an archive counts as
  // being read for as long as such a result lives.
  auto reading = read_cbv_archive((dir / "club.cbv").string());
  ASSERT_TRUE(reading);
  const fs::path unpacked = fs::path(reading->cbh_path).parent_path();
  EXPECT_EQ(testing::read_file(unpacked / "db.cba"), kLzOutput);
  EXPECT_EQ(testing::read_file(unpacked / "db.cbj"), std::string("\x00\x01\x01", 3));
  // Members are stored as "db" with a lower-case ending, whatever they were called in the archive.
  // Six files show that other.cbg and dir/club.cbp were passed over.
  EXPECT_EQ(testing::names_in(unpacked),
            (std::vector<std::string>{"db.cba", "db.cbg", "db.cbh", "db.cbj", "db.cbp", "db.cbt"}));
  // Unchanged, it is not unpacked again.
  EXPECT_EQ(read_cbv_archive((dir / "club.cbv").string())->cbh_path, reading->cbh_path);
}

TEST_F(ChessBaseArchive, DamagedArchivesAreRefusedAndLeaveNothingBehind) {
  ClubDatabase db;
  std::string bad_head = club_archive(db);
  bad_head[0] = 9;
  // Puts the damaged member behind a .cbh of 46 bytes, so the archive does not fail earlier for
  // having no database in it.
  const auto one_member = [](const testing::CbvMemberBytes& m) {
    return testing::cbv_file_bytes({testing::stored_member("a.cbh", std::string(46, '\0')), m});
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  // Each case breaks one thing and names the error that has to result. For "longer" and "shorter"
  // the stated size is 87 or 89 while the member unpacks to 88. The last one states 67108865
  // bytes, one more than 64 MiB, for a single packed byte.
  const Case cases[] = {
      {"seven bytes", std::string("\x08\x00\x01\x00\x8C\x00\x00", 7), "too short"},
      {"head", bad_head, "head"},
      {"table", testing::cbv_file_bytes({testing::stored_member("a.cbh", "x")}, 139), "table"},
      {"no database", testing::cbv_file_bytes({testing::stored_member("a.cbg", "x")}), "no .cbh in it"},
      {"longer", club_archive(db, 87), "member longer than stated"},
      {"shorter", club_archive(db, 89), "member shorter than stated"},
      {"copy before the start", one_member({"a.cbg", testing::cbv_block(1, std::string("\x00\x80\x30\x00", 4)), 9}),
       "lz distance"},
      {"lz token cut", one_member({"a.cbg", testing::cbv_block(1, std::string("\x00\x80\x10\x00", 4)), 30}),
       "lz past the end"},
      {"block mode", one_member({"a.cbg", testing::cbv_block(4, "x"), 1}), "block mode"},
      {"huffman lengths", one_member({"a.cbg", testing::cbv_block(2, std::string("\x00\x01\x10", 3) + std::string(130, '\0')), 1}),
       "huffman table"},
      {"claims", one_member({"a.cbg", testing::cbv_block(0, "x"), 67108865}),
       "a member says it is far larger than its packed bytes can hold"},
  };
  for (const Case& c : cases) {
    write_file(dir / "bad.cbv", c.bytes);
    auto reading = read_cbv_archive((dir / "bad.cbv").string());
    ASSERT_FALSE(reading) << c.what;
    EXPECT_EQ(reading.error().detail(), "not a ChessBase archive: " + c.error) << c.what;
  }
  // A stop between blocks.
  write_file(dir / "club.cbv", club_archive(db));
  // The callback asks for a stop at once. The archive itself is good, so the error must be a stop
  // and not a message about damage.
  auto stopped = read_cbv_archive((dir / "club.cbv").string(), [] { return true; });
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().is_stopped());
  // Runs after all the failures above and the stop, so a folder left half unpacked by one of them
  // would be found here.
  for (const auto& entry : fs::directory_iterator(cbv_dir()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("part-")) << entry.path();
}

TEST_F(ChessBaseArchive, AFifthArchiveEvictsTheOldestOneNobodyReads) {
  ClubDatabase db;
  std::vector<std::string> folders;
  std::optional<CbvReading> held;
  for (int i = 0; i < 5; ++i) {
    const fs::path path = dir / ("a" + std::to_string(i) + ".cbv");
    write_file(path, club_archive(db));
    auto reading = read_cbv_archive(path.string());
    ASSERT_TRUE(reading) << reading.error().debug_text();
    folders.push_back(fs::path(reading->cbh_path).parent_path().string());
    // The copy in held keeps the first archive in use after the loop's own result has gone at the
    // end of the round.
    if (i == 0) held = *reading;
  }
  // The cache keeps four archives. The fifth should push out number 0 as the oldest, but that one
  // is still being read, so number 1 goes in its place.
  EXPECT_TRUE(fs::exists(folders[0])) << "being read";
  EXPECT_FALSE(fs::exists(folders[1]));
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(fs::exists(folders[static_cast<std::size_t>(i)]));
  // Its last reader gone, the archive is only kept as long as the cache wants it.
  write_file(dir / "a5.cbv", club_archive(db));
  ASSERT_TRUE(read_cbv_archive((dir / "a5.cbv").string()));
  EXPECT_TRUE(fs::exists(folders[0]));
  // With the last reader gone, the first archive is an ordinary entry again and the oldest one.
  // The next archive unpacked pushes it out.
  held.reset();
  write_file(dir / "a6.cbv", club_archive(db));
  ASSERT_TRUE(read_cbv_archive((dir / "a6.cbv").string()));
  EXPECT_FALSE(fs::exists(folders[0]));
}

}  // namespace
}  // namespace quendral::chess

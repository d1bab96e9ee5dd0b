// The text a games file is indexed by, taken the way text extraction takes
// it (the entry `extractor_for` gives for the file's name): one summary line
// per game. Also the record files underneath: gzip members, Zstandard frames,
// capped lines and the game kind a file holds.

#include "core/chess/game_summary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "core/chess/record_files.h"
#include "core/extract/extractor_choice.h"
#include "core/games/xiangqi_records.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral::chess {
namespace {

using testing::ScratchDir;
using testing::write_file;

// Three outcomes stay apart: "no entry" when the file's name has no extractor, nullopt when the
// extractor gives no text, and otherwise the summary lines. A test that expects nullopt therefore
// also proves that the name was recognised.
std::optional<std::string> indexed_text(const std::filesystem::path& path) {
  const auto entry = extractor_for(path.string());
  if (!entry) return "no entry";
  return (*entry)(path.string(), NO_READ_LIMIT);
}

TEST(GameSummary, OneLinePerGame) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> lines;
  };
  // A missing tag leaves an empty place, while a "?" player is kept as written. In "header" there
  // are no moves, so the opening's name comes from the ECO tag. In "comment over lines" a Site tag
  // inside braces stays part of the comment, but an Event tag at the start of a line begins a new
  // game even though the brace before it was never closed: B and C are two games.
  const Case cases[] = {
      {"header",
       "[Event \"Spring Open\"]\n[Site \"?\"]\n[Date \"1999.01.20\"]\n[White \"Alpha, Ann\"]\n[Black \"Beta, Bob\"]\n"
       "[Result \"1-0\"]\n[ECO \"C00\"]\n\n1-0\n",
       "Alpha, Ann \u2013 Beta, Bob \u00b7 Spring Open \u00b7 1999.01.20 \u00b7 C00 French Defense \u00b7 1-0\n"},
      {"unknown players, result only in the moves", "[White \"?\"]\n[Black \"?\"]\n\n1. h3 1-0\n",
       "? \u2013 ? \u00b7 A00 Clemenz Opening\n"},
      {"moves only", "1. e4 e5 2. Nf3 Nc6 3. Bb5 *\n", " \u2013  \u00b7 C60 Ruy Lopez\n"},
      {"no blank line between games", "[White \"A\"]\n1. d4 *\n[White \"B\"]\n1. d4 *\n",
       "A \u2013  \u00b7 A40 Queen's Pawn Game\nB \u2013  \u00b7 A40 Queen's Pawn Game\n"},
      {"a second Event before any move", "[Event \"X\"]\n[Event \"Y\"]\n", " \u2013  \u00b7 X\n \u2013  \u00b7 Y\n"},
      {"comment over lines",
       "[White \"A\"]\n1. e4 {a comment\n[Site \"inside\"]\n% not skipped inside\n} e5 *\n[Event \"B\"]\n1. d4 {open\n"
       "[Event \"C\"]\n%skipped\n1. c4 *\n",
       "A \u2013  \u00b7 C20 King's Pawn Game\n \u2013  \u00b7 B \u00b7 A40 Queen's Pawn Game\n"
       " \u2013  \u00b7 C \u00b7 A10 English Opening\n"},
      {"byte-order mark and Latin-1", "\xEF\xBB\xBF[White \"Ren\xE9\"]\n", "Ren\u00e9 \u2013 \n"},
      {"opening tags win", "[Opening \"Italian Game\"]\n[Variation \"Two Knights Defense\"]\n1. d4 *\n",
       " \u2013  \u00b7 Italian Game: Two Knights Defense\n"},
      {"blank", "\n\n   \n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "games.pgn", c.text);
    EXPECT_EQ(indexed_text(dir / "games.pgn"), c.lines);
  }
  // The name has an extractor, so the nullopt comes from the file that cannot be read.
  EXPECT_EQ(indexed_text(dir / "missing.pgn"), std::nullopt);
}

// The walk that hands each game's text to a reader cuts the games where the
// walk for rows does, though it counts no moves: comments over lines,
// escape lines and games without a blank line between them.
TEST(GameSummary, TextsAreCutWhereRowsAre) {
  ScratchDir dir;
  // The second text has a brace behind a semicolon: the rest of that line is a comment, so the
  // brace opens nothing and the White tag below starts a game. The third starts with a byte-order
  // mark, has a tag line in a comment inside a variation, and ends without a line feed.
  const std::string texts[] = {
      "[White \"A\"]\n1. e4 {a comment\n[Site \"inside\"]\n% not skipped inside\n} e5 *\n[Event \"B\"]\n1. d4 {open\n"
      "[Event \"C\"]\n%skipped\n1. c4 *\n",
      "[White \"A\"]\n1. d4 ; rest {not open\n[White \"B\"]\n1. d4 *\n[Event \"X\"]\n[Event \"Y\"]\n",
      "\xEF\xBB\xBF[White \"A\"]\n1. e4 (1. d4 {x\n[Site \"y\"]\n}) e5 *\n\n\n[White \"B\"]\n1. c4 *",
  };
  // Holds its own strings, because the text arrives as a string_view and the stream behind it is
  // gone once the walk returns.
  struct Walked {
    std::uint64_t position, length;
    std::string white, text;
    std::uint32_t plies;
  };
  const auto walk = [&](WalkedGame gives) {
    std::vector<Walked> out;
    std::atomic<std::uint64_t> counter{0};
    auto stream = open_game_text_file((dir / "games.pgn").string(), counter, SUMMARY_READ_LIMIT);
    // EXPECT and a plain return, since gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(stream);
    if (!stream) return out;
    const Status walked = walk_text_games(*stream, 0, gives, [&](const GameRowFields& f, std::string_view text) {
      out.push_back({f.position, f.length, f.white, std::string(text), f.plies});
      return true;
    });
    EXPECT_TRUE(walked);
    return out;
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    write_file(dir / "games.pgn", text);
    const std::vector<Walked> rows = walk(WalkedGame::RowMoves);
    const std::vector<Walked> texts_walked = walk(WalkedGame::Text);
    // With fewer than two games there would be no cut between games to compare.
    ASSERT_GE(rows.size(), 2u);
    // Must hold before the loop, which indexes both vectors by the same i.
    ASSERT_EQ(texts_walked.size(), rows.size());
    // Shows that RowMoves does count moves, so the zero plies of the Text walk below are a real
    // difference between the two modes.
    EXPECT_GT(rows[0].plies, 0u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(texts_walked[i].position, rows[i].position);
      EXPECT_EQ(texts_walked[i].length, rows[i].length);
      EXPECT_EQ(texts_walked[i].white, rows[i].white);
      EXPECT_EQ(texts_walked[i].plies, 0u);
      // Position and length are byte offsets into the file as stored, so a plain substr of the
      // original text must give the same bytes back.
      EXPECT_EQ(texts_walked[i].text, text.substr(rows[i].position, rows[i].length));
      EXPECT_TRUE(rows[i].text.empty());
    }
  }
}

TEST(GameSummary, TheTextStopsBeforeFourMebibytes) {
  ScratchDir dir;
  std::string text;
  const std::string white(100, 'w');
  // Each game gives a line of 130 bytes: 100 for White, 5 for the dash with its spaces, 4 for the
  // dot with its spaces, 20 for "B00 King's Pawn Game" and the line feed. 50000 of them make 6.5
  // million bytes, well over the cap.
  for (int i = 0; i < 50000; ++i) text += "[White \"" + white + "\"]\n1. e4 *\n";
  write_file(dir / "many.pgn", text);
  const auto lines = indexed_text(dir / "many.pgn");
  ASSERT_TRUE(lines);
  EXPECT_LT(lines->size(), SUMMARY_TEXT_CAP);
  // The slack of 200 is more than one 130-byte line, so the text may stop one whole line short of
  // the cap but not much earlier.
  EXPECT_GT(lines->size(), SUMMARY_TEXT_CAP - 200);
  // The cap falls between lines; a line that does not fit is left out whole.
  EXPECT_EQ(lines->back(), '\n');
}

// A compressed games file: the pieces one after another, each compressed
// apart (gzip members, Zstandard frames), read as one text.
struct Compressed {
  const char* name;
  const char* compress;  // a shell command: standard input to standard output
  RecordSourceKind kind;
  const char* damaged;   // a start of the format followed by no valid data
};

// The upper-case ending of the first name checks that the kind is recognised whatever the case of
// the letters.
constexpr Compressed kCompressed[] = {
    {"games.PGN.GZ", "gzip -c", RecordSourceKind::Gzip, "\x1f\x8b\x08\x00garbage that is no deflate stream at all"},
    {"games.pgn.zst", "zstd -q -c", RecordSourceKind::Zstd, "\x28\xb5\x2f\xfdgarbage that is no Zstandard frame"},
};

TEST(RecordFiles, CompressedPiecesOneAfterAnother) {
  for (const Compressed& c : kCompressed) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir / "a.pgn", "[White \"A\"]\n1. e4 *\n");
    write_file(dir / "b.pgn", "[White \"B\"]\n1. d4 *\n");
    const std::string d = dir.path().string();
    const std::string file = d + "/" + c.name;
    // The second command appends with >>, so the file holds two separately compressed pieces. A
    // reader that stopped at the end of the first would lose game B.
    ASSERT_EQ(std::system((std::string(c.compress) + " < '" + d + "/a.pgn' > '" + file + "' && " + c.compress + " < '" +
                           d + "/b.pgn' >> '" + file + "'")
                              .c_str()),
              0);
    EXPECT_EQ(record_source_kind(file), c.kind);
    EXPECT_EQ(indexed_text(file), "A \u2013  \u00b7 B00 King's Pawn Game\nB \u2013  \u00b7 A40 Queen's Pawn Game\n");
    // The limit ends the text without an error.
    std::atomic<std::uint64_t> counter{0};
    // The limit of 5 counts decompressed bytes: "[Whit" is the first five characters of the text,
    // not of the compressed file.
    auto stream = open_game_text_file(file, counter, 5);
    ASSERT_TRUE(stream);
    std::string line;
    ASSERT_TRUE(read_capped_line(*stream, line));
    EXPECT_EQ(line, "[Whit");
    // A successful read that gives an empty line is the end of the text. A blank line in the file
    // would come as a lone line feed instead.
    ASSERT_TRUE(read_capped_line(*stream, line));
    EXPECT_EQ(line, "");
    EXPECT_GT(counter.load(), 0u);
    // Damaged data is an error of the read, not of the open.
    const std::string bad_name = d + "/bad" + std::string(c.name).substr(5);
    write_file(bad_name, c.damaged);
    auto bad = open_game_text_file(bad_name, counter, SUMMARY_READ_LIMIT);
    ASSERT_TRUE(bad);
    EXPECT_FALSE(read_capped_line(*bad, line));
    // Cut inside its last piece: the first game still comes, then the error.
    const auto size = std::filesystem::file_size(file);
    // A gzip member ends in an 8-byte trailer, so taking 6 bytes off leaves the last member
    // incomplete while the first stays whole.
    std::filesystem::resize_file(file, size - 6);
    auto cut = open_game_text_file(file, counter, SUMMARY_READ_LIMIT);
    ASSERT_TRUE(cut);
    ASSERT_TRUE(read_capped_line(*cut, line));
    EXPECT_EQ(line, "[White \"A\"]\n");
    bool failed = false;
    // Three lines at most are left after the first, so eight reads are enough to reach the error.
    // If the cut passed for a normal end, the reads would go on succeeding with empty lines and
    // failed would stay false.
    for (int i = 0; i < 8 && !failed; ++i) failed = !read_capped_line(*cut, line);
    EXPECT_TRUE(failed);
  }
}

TEST(RecordFiles, AZstandardWindowOver128MebibytesIsRefused) {
  ScratchDir dir;
  const std::string file = (dir / "wide.pgn.zst").string();
  // From a pipe the size is not known, so the frame keeps the window asked.
  ASSERT_EQ(std::system(("printf '[White \"A\"]\\n1. e4 *\\n' | zstd -q --long=28 -c > '" + file + "'").c_str()), 0);
  std::atomic<std::uint64_t> counter{0};
  auto stream = open_game_text_file(file, counter, SUMMARY_READ_LIMIT);
  ASSERT_TRUE(stream);
  std::string line;
  EXPECT_FALSE(read_capped_line(*stream, line));
  ScratchDir narrow_dir;
  const std::string narrow = (narrow_dir / "narrow.pgn.zst").string();
  // 2^27 bytes is exactly 128 MiB, the largest window still accepted, so the two files pin the
  // limit from both sides.
  ASSERT_EQ(std::system(("printf '[White \"A\"]\\n1. e4 *\\n' | zstd -q --long=27 -c > '" + narrow + "'").c_str()), 0);
  EXPECT_EQ(indexed_text(narrow), "A \u2013  \u00b7 B00 King's Pawn Game\n");
}

TEST(RecordFiles, ALongLineKeepsItsFirstMebibyte) {
  ScratchDir dir;
  write_file(dir / "long.pgn", std::string(3 * 1048576, 'x') + "\nshort\n");
  std::atomic<std::uint64_t> counter{0};
  auto stream = open_game_text_file((dir / "long.pgn").string(), counter, SUMMARY_READ_LIMIT);
  ASSERT_TRUE(stream);
  std::string line;
  ASSERT_TRUE(read_capped_line(*stream, line));
  // The capped line comes without its line feed. The two mebibytes behind the cap are skipped, not
  // returned as further lines, so the next read starts at "short".
  EXPECT_EQ(line, std::string(GAME_LINE_LIMIT, 'x'));
  ASSERT_TRUE(read_capped_line(*stream, line));
  EXPECT_EQ(line, "short\n");
}

// Lines of every length across the stream's buffers, plain and gzip: the
// views are the lines the copying reader gives.
TEST(RecordFiles, LineViewsAreTheCopiedLines) {
  ScratchDir dir;
  std::string text;
  // 37 and 401 have no common factor, so each run of 401 lines takes every length from 0 to 400
  // once, in scattered order. The line ends thus fall at many different places in the buffers.
  for (int i = 0; i < 3000; ++i) text += std::string(static_cast<std::size_t>(i * 37 % 401), 'a' + i % 26) + "\n";
  text += std::string(3 * 1048576, 'x') + "\nlast without a line feed";
  write_file(dir / "lines.pgn", text);
  ASSERT_EQ(std::system(("gzip -c '" + (dir / "lines.pgn").string() + "' > '" + (dir / "lines.pgn.gz").string() + "'")
                            .c_str()),
            0);
  for (const char* name : {"lines.pgn", "lines.pgn.gz"}) {
    SCOPED_TRACE(name);
    std::atomic<std::uint64_t> counter{0};
    auto copied = open_game_text_file((dir / name).string(), counter, SUMMARY_READ_LIMIT);
    // Two streams over the same file, because each reader moves its own stream forward.
    auto viewed = open_game_text_file((dir / name).string(), counter, SUMMARY_READ_LIMIT);
    ASSERT_TRUE(copied && viewed);
    std::string line, spill;
    std::size_t lines = 0;
    for (;;) {
      ASSERT_TRUE(read_capped_line(*copied, line));
      const auto view = read_capped_line_view(*viewed, spill);
      ASSERT_TRUE(view);
      // Compared before the next read, since a view does not own its characters.
      ASSERT_EQ(*view, line) << "line " << lines;
      if (line.empty()) break;
      ++lines;
    }
    // 3000 generated lines, the overlong one and the last one without a line feed.
    EXPECT_EQ(lines, 3002u);
    // The position counts the whole text, including the part of the long line that was dropped.
    // For the gzip file it counts decompressed bytes, as both files must give the same number.
    EXPECT_EQ(viewed->position(), text.size());
  }
}

TEST(RecordFiles, GameKindOfAFile) {
  ScratchDir dir;
  write_file(dir / "x.pgn", "[Event \"e\"]\n[Variant \"Xiangqi\"]\n");
  EXPECT_EQ(detect_game_variant((dir / "x.pgn").string()), 5);
  // The tag stands behind 70000 line feeds, past the part of the file that is searched, so the
  // kind stays 0.
  write_file(dir / "late.pgn", std::string(70000, '\n') + "[Variant \"Xiangqi\"]\n");
  EXPECT_EQ(detect_game_variant((dir / "late.pgn").string()), 0);
  write_file(dir / "g.pgn", "[Game \"Chinese Chess\"]\n");
  EXPECT_EQ(detect_game_variant((dir / "g.pgn").string()), 5);
  // d.pdn was not written: here the name alone decides.
  EXPECT_EQ(detect_game_variant((dir / "d.pdn").string()), 4);
  // A FIFO is never waited on.
  ASSERT_EQ(::mkfifo((dir / "x.pgn.fifo.pgn").c_str(), 0600), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(indexed_text(dir / "x.pgn.fifo.pgn"), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// A failed read ends the loop just as the end of the text does, so the result is then what was
// read so far; "error" stands for a failed open.
std::string all_text(const std::string& path) {
  std::atomic<std::uint64_t> counter{0};
  auto stream = open_game_text_file(path, counter, SUMMARY_READ_LIMIT);
  if (!stream) return "error";
  std::string text, line;
  while (read_capped_line(*stream, line) && !line.empty()) text += line;
  return text;
}

TEST(RecordFiles, DhtmlXQPagesAreReadAsXiangqiText) {
  ScratchDir dir;
  // The block's tag comes after a byte-order mark and white space and in another case than its
  // inner tags, and must still be recognised.
  const std::string page = "\xEF\xBB\xBF\n  [DHTMLXQ]\n[DhtmlXQ_movelist]7747[/DhtmlXQ_movelist]\n[/DHTMLXQ]\n";
  write_file(dir / "game.txt", page);
  write_file(dir / "game.pgn", page);
  write_file(dir / "game", page);
  EXPECT_EQ(is_dhtmlxq_file((dir / "game.txt").string()).value_or(false), true);
  EXPECT_EQ(is_dhtmlxq_file((dir / "game").string()).value_or(false), true);
  // The fallback is the opposite of the expected value, here and in the two checks above, so an
  // error cannot pass for the right answer. The same page under a .pgn name stays plain text.
  EXPECT_EQ(is_dhtmlxq_file((dir / "game.pgn").string()).value_or(true), false);
  EXPECT_EQ(record_source_kind((dir / "game.txt").string()), RecordSourceKind::DhtmlXQ);
  EXPECT_EQ(record_source_kind((dir / "game.pgn").string()), RecordSourceKind::Plain);
  // A move is two squares, each a column from the left and a row from the top, both from 0. In
  // 7747, column 7 is h and row 7 is rank 9 - 7 = 2, and 47 is e2 in the same way: h2e2.
  EXPECT_EQ(all_text((dir / "game.txt").string()), "[Game \"Chinese Chess\"]\n[Result \"*\"]\n\n1. h2e2 *\n");
  EXPECT_EQ(detect_game_variant((dir / "game.txt").string()), 5);
  // A FIFO is refused at once, and then read as plain text.
  ASSERT_EQ(::mkfifo((dir / "x.che").c_str(), 0600), 0);
  const auto started = std::chrono::steady_clock::now();
  // This checks for an error, not for a false answer.
  EXPECT_FALSE(is_dhtmlxq_file((dir / "x.che").string()));
  EXPECT_EQ(record_source_kind((dir / "x.che").string()), RecordSourceKind::Plain);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(RecordFiles, DhtmlXQBlocksBecomeTagsMovesCommentsAndVariations) {
  const std::string page =
      "<html>[DhtmlXQ][DhtmlXQ_title]Final[/DhtmlXQ_title][DhtmlXQ_date]2001-02/03[/DhtmlXQ_date]"
      "[DhtmlXQ_red]Hu \"R\"[/DhtmlXQ_red][DhtmlXQ_result]\u548c[/DhtmlXQ_result]"
      "[DhtmlXQ_movelist]7747 7062 1927[/DhtmlXQ_movelist][DhtmlXQ_movelist]0000[/DhtmlXQ_movelist]"
      "[DhtmlXQ_comment0] start [/DhtmlXQ_comment0][DhtmlXQ_comment1]a||b {x}[/DhtmlXQ_comment1]"
      "[DhtmlXQ_move_0_2_1]2042[/DhtmlXQ_move_0_2_1][DhtmlXQ_move_1_2_2]1022[/DhtmlXQ_move_1_2_2]"
      "[DhtmlXQ_move_0_9_3]1111[/DhtmlXQ_move_0_9_3][DhtmlXQ_open]never closed[/DhtmlXQ]";
  EXPECT_EQ(parse_dhtmlxq(page),
            "[Game \"Chinese Chess\"]\n[Event \"Final\"]\n[Date \"2001.02.03\"]\n[Red \"Hu  R \"]\n"
            "[Result \"1/2-1/2\"]\n\n{start} 1. h2e2 {a\nb x} h9g7 ( 1... c9e7 ( 1... b9c7 ) ) 2. b0c2 1/2-1/2\n");
  // binit places the pieces; a black first move puts black to move.
  std::string binit;
  // binit has 32 pieces with two digits each. Piece 4 goes to column 4 of the top row, where the
  // FEN shows K, and piece 20 to column 4 of the bottom row, where it shows k. 99 lies outside the
  // nine columns and means the piece is not on the board.
  for (int i = 0; i < 32; ++i) binit += i == 4 ? "40" : i == 20 ? "49" : "99";
  const std::string set_up = parse_dhtmlxq("[DhtmlXQ_binit]" + binit + "[/DhtmlXQ_binit][DhtmlXQ_movelist]4948[/DhtmlXQ_movelist]");
  EXPECT_NE(set_up.find("[FEN \"4K4/9/9/9/9/9/9/9/9/4k4 b - - 0 1\"]\n[SetUp \"1\"]\n"), std::string::npos) << set_up;
  EXPECT_NE(set_up.find("1... e0e1 *"), std::string::npos) << set_up;
  // A page without blocks still gives a well-formed xiangqi game, with no moves.
  EXPECT_EQ(parse_dhtmlxq("no blocks"), "[Game \"Chinese Chess\"]\n[Result \"*\"]\n\n*\n");

  // The letters h, e and g are accepted for n, b and k, and written back in the second form. The
  // move number is kept in its field but is not part of the text.
  const auto fen = parse_xiangqi_fen("rheagaehr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR b - - 0 12");
  ASSERT_TRUE(fen);
  EXPECT_EQ(xiangqi_fen_text(*fen), "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR b");
  EXPECT_EQ(fen->move_number, 12u);
  // Refused in turn: three ranks instead of ten, a rank of ten files, and an unknown piece letter.
  EXPECT_FALSE(parse_xiangqi_fen("rnbakabnr/9/1c5c1"));
  EXPECT_FALSE(parse_xiangqi_fen("rnbakabnrr/9/9/9/9/9/9/9/9/9"));
  EXPECT_FALSE(parse_xiangqi_fen("xnbakabnr/9/9/9/9/9/9/9/9/9"));
}

TEST(XiangqiText, TokensChineseMovesAndSummaries) {
  using K = XiangqiToken::Kind;
  struct Case {
    const char* token;
    K kind;
    const char* text;
    std::optional<std::uint8_t> glyph;
  };
  // The move number and the mark are taken off the move, and "!?" becomes glyph 5 as in PGN. The
  // move itself keeps its spelling: "H2-E2" is not rewritten. The Chinese move to file zero is no
  // move, since files run from one to nine, and neither is the chess move "Nf3".
  const Case cases[] = {
      {"1-0", K::Result, "1-0", {}},          {"12.", K::Other, "", {}},
      {"12...h2e2!?", K::Move, "h2e2", 5},   {"H2-E2", K::Move, "H2-E2", {}},
      {"C2.5", K::Move, "C2.5", {}},          {"\u70ae\u4e8c\u5e73\u4e94", K::Move, "\u70ae\u4e8c\u5e73\u4e94", {}},
      {"\u70ae\u4e8c\u5e73\u96f6", K::Other, "", {}}, {"Nf3", K::Other, "", {}},
  };
  for (const Case& c : cases) {
    const XiangqiToken t = read_xiangqi_token(c.token);
    EXPECT_EQ(t.kind, c.kind) << c.token;
    // For a token of kind Other the text is left unchecked.
    if (c.kind != K::Other) {
      EXPECT_EQ(t.text, c.text) << c.token;
    }
    EXPECT_EQ(t.glyph, c.glyph) << c.token;
  }
  EXPECT_EQ(parse_chinese_move("\u70ae\u4e8c\u5e73\u4e94"), std::optional<std::string>("C2.5"));
  // A full-width digit may stand next to a Chinese numeral; both become plain digits.
  EXPECT_EQ(parse_chinese_move("\u9a6c\uff18\u8fdb\u4e03"), std::optional<std::string>("H8+7"));
  // With "front" in place of a file number, the first plus means the front rook and the second the
  // advance.
  EXPECT_EQ(parse_chinese_move("\u524d\u8f66\u8fdb\u4e00"), std::optional<std::string>("R++1"));
  EXPECT_EQ(parse_chinese_move("\u8f661\u8fdb\u4e00"), std::optional<std::string>("R1+1"));
  // Text already in the letter notation is not a Chinese move, though read_xiangqi_token accepts
  // it as a move.
  EXPECT_EQ(parse_chinese_move("C2.5"), std::nullopt);

  // A xiangqi file: Red fills the first player, moves are counted by the
  // xiangqi reader and no chess opening is named.
  ScratchDir dir;
  // The tag name RED is matched whatever its case. The stray "e4" would be a chess move, yet the
  // summary names no opening.
  write_file(dir / "x.pgn", "[Variant \"Xiangqi\"]\n[RED \"Hu\"]\n[Black \"Lu\"]\n\n1. h2e2 h9g7 2. e4 *\n");
  EXPECT_EQ(indexed_text(dir / "x.pgn"), "Hu \u2013 Lu\n");
}

}  // namespace
}  // namespace quendral::chess

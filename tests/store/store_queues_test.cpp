/*
 * Fills the store's tables through the fixture or with plain SQL, calls a core function and
 * compares the answer with figures worked out by hand. Covered are the queue of recordings to
 * transcribe, the lookup of chess games by position hash, and the price of reading long files
 * whole instead of sampling them. Steps inside a test build on the rows left by the steps before,
 * so their order matters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include "core/store/chess_positions.h"
#include "core/store/long_files_cost.h"
#include "core/store/transcripts.h"
#include "tests/support/file_io.h"
#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

class Transcripts : public testing::StoreTest {
 protected:
  std::string recording(const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    testing::write_file(path, bytes);
    return path.string();
  }
  void set_mtime(const std::string& path, long seconds) {
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
  }
};

TEST_F(Transcripts, AreQueuedOncePerVersionOfTheFile) {
  const std::string talk = recording("talk.mp3", "abc");
  // Two paths go in but the answer is 1: the missing recording is passed over without failing the
  // request.
  EXPECT_EQ(*store_transcribe_request(store.get(), std::uint64_t{0}, {talk, (dir / "missing.mp3").string()}), 1u);
  EXPECT_EQ(*store_transcribe_request(store.get(), std::uint64_t{0}, {talk}), 0u);
  exec("UPDATE transcripts SET finished = 1, done = 9, text = 'said'");
  EXPECT_EQ(*store_transcribe_request(store.get(), std::uint64_t{0}, {talk}), 0u);
  // A changed recording starts over.
  testing::write_file(talk, "abcd");
  EXPECT_EQ(*store_transcribe_request(store.get(), std::uint64_t{0}, {talk}), 1u);
  auto t = transcript_of_path(*store, talk);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->text, "");
  EXPECT_EQ(t->done, 0);
  EXPECT_FALSE(t->finished);
  // A failed one is asked again even unchanged.
  exec("UPDATE transcripts SET finished = 2, text = 'broken'");
  EXPECT_TRUE(transcript_of_path(*store, talk)->failed);
  EXPECT_EQ(*store_transcribe_request(store.get(), std::uint64_t{0}, {talk}), 1u);
  // Without a store the handler's answer goes back as it is.
  EXPECT_EQ(*store_transcribe_request(nullptr, std::uint64_t{77}, {talk}), 77u);
}

TEST_F(Transcripts, PlaceInTheQueueFollowsTheWorkersOrder) {
  exec("INSERT INTO transcripts(path, size, modified, asked) VALUES ('/A', 1, 1, 10), ('/B', 1, 1, 10), "
       "('/C', 1, 1, 5), ('/D', 1, 1, 1);"
       "UPDATE transcripts SET finished = 1 WHERE path = '/D';");
  // Waiting rows are served by ascending asked: /C (5) is first, then /A and /B tie at 10 and /A
  // goes ahead, so /B is third. /D was asked earliest but is finished and takes no place.
  EXPECT_EQ(transcript_of_path(*store, "/B")->place, 3u);
  EXPECT_EQ(transcript_of_path(*store, "/C")->place, 1u);
  exec("UPDATE transcripts SET done = 4, length = 10 WHERE path = '/C'");
  // Progress in done turns /C's place into 0, yet /C still counts ahead of /B, which stays at 3.
  EXPECT_EQ(transcript_of_path(*store, "/C")->place, 0u);
  EXPECT_EQ(transcript_of_path(*store, "/C")->length, 10);
  EXPECT_EQ(transcript_of_path(*store, "/B")->place, 3u);
  EXPECT_EQ(transcript_of_path(*store, "/D")->place, std::nullopt);
  EXPECT_FALSE(transcript_of_path(*store, "/none").has_value());

  EXPECT_EQ(*drop_unfinished_transcripts(*store), 3u);
  EXPECT_EQ(count("SELECT count(*) FROM transcripts"), 1);
}

class ChessPositions : public testing::StoreTest {};

TEST_F(ChessPositions, FindGamesByTheFullSixtyFourBitKey) {
  // b is added before a so that file ids and paths sort differently: with limit 2, (b, 3) and (a,
  // 2) are picked by id and then sorted by path. Picking by path would give a's games 2 and 7.
  const auto b = add_file("/games/b.pgn");
  const auto a = add_file("/games/a.pgn");
  const std::uint64_t key = 0xF00DFACE12345678ull;  // above 2^63
  {
    auto c = lock_store(*store);
    for (auto [file, game] : {std::pair{b, 3}, std::pair{a, 7}, std::pair{a, 2}}) {
      auto s = c->prepare("INSERT INTO positions(hash, file, game) VALUES (?1, ?2, ?3)");
      // SQLite integers are signed 64-bit, so this key is stored as a negative number with the
      // same bits, and the search must convert it the same way.
      ASSERT_TRUE(s->bind_int(1, static_cast<std::int64_t>(key)).bind_int(2, file).bind_int(3, game).run());
    }
  }
  auto all = positions_search(*store, key, 10);
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, (std::vector<PositionGame>{{"/games/a.pgn", 2}, {"/games/a.pgn", 7}, {"/games/b.pgn", 3}}));
  // The limit takes the first in (file, game) order, before the sort.
  EXPECT_EQ(*positions_search(*store, key, 2), (std::vector<PositionGame>{{"/games/a.pgn", 2}, {"/games/b.pgn", 3}}));
  EXPECT_TRUE(positions_search(*store, key + 1, 10)->empty());
}

class LongFiles : public testing::StoreTest {
 protected:
  // A plain file row with a stored text of `text_bytes` and `passages` vectors of 388 bytes.
  std::int64_t file_with(std::string path, std::int64_t size, std::int64_t text_bytes, int passages,
                         std::optional<std::int64_t> whole = std::nullopt) {
    const auto id = add_file(path, size, 1000, std::string(static_cast<std::size_t>(text_bytes), 'x'));
    // The recursion yields i = 0 before it tests any limit, so the final WHERE is what keeps a
    // count of 0 from inserting one passage.
    exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + std::to_string(passages) +
         ") INSERT INTO chunks(file, n, vector) SELECT " + std::to_string(id) + ", i, zeroblob(388) FROM n WHERE " +
         std::to_string(passages) + " > 0;");
    if (whole) exec("UPDATE files SET whole = " + std::to_string(*whole) + " WHERE id = " + std::to_string(id));
    return id;
  }
  static bool plain(std::string_view path) { return !path.ends_with(".pdf"); }
};

TEST_F(LongFiles, ASampledLogReadWholeCostsItsTextAndPassages) {
  file_with("/logs/big.log", 10'000'000, 4'194'304, 256);
  store->meaning_on = true;
  const auto cost = long_files_cost(LongFilesRule{false, {"/logs"}, {}}, *store, plain);
  ASSERT_TRUE(cost);
  EXPECT_EQ(cost->files, 1u);
  EXPECT_EQ(cost->read, 10'000'000u);
  EXPECT_EQ(cost->passages, 16'410u);
  // The text not yet stored is 5,805,696 bytes, counted twice: 11,611,392. 10,000,000 / 600 rounds
  // down to 16,666; less the 256 passages held, 16,410 times 1,188 is 19,495,080. The sum is
  // 31,106,472.
  EXPECT_EQ(cost->bytes, 2u * (10'000'000 - 4'194'304) + (10'000'000 / 600 - 256) * 1'188u);
  EXPECT_EQ(cost->back, 0u);
}

TEST_F(LongFiles, TheDeeperFolderDecidesAndATieSamples) {
  EXPECT_EQ(deepest_folder_match({"/a", "", "/a/b"}, "/a/b/c"), (FolderMatch{true, 3}));
  EXPECT_EQ(deepest_folder_match({"/a"}, "/ab/c"), (FolderMatch{false, 0}));
  file_with("/a/b/f.log", 10'000'000, 4'194'304, 256);
  // The first list names folders to read whole, the second folders to sample; the leading flag
  // decides where neither list matches, as the last check shows.
  EXPECT_EQ(long_files_cost(LongFilesRule{false, {"/a"}, {"/a/b"}}, *store, plain)->files, 0u);
  EXPECT_EQ(long_files_cost(LongFilesRule{false, {"/a/b"}, {"/a"}}, *store, plain)->files, 1u);
  EXPECT_EQ(long_files_cost(LongFilesRule{false, {"/a/b"}, {"/a/b"}}, *store, plain)->files, 0u);
  EXPECT_EQ(long_files_cost(LongFilesRule{true, {}, {}}, *store, plain)->files, 1u);
}

TEST_F(LongFiles, FilesGoingBackToSamplingFreeTheirExcess) {
  file_with("/w/whole.log", 6'000'000, 5'194'304, 300, 1000);
  file_with("/w/small.txt", 100, 100, 1, 1000);
  file_with("/w/doc.pdf", 9'000'000, 6'000'000, 256, 1000);
  const auto cost = long_files_cost(LongFilesRule{}, *store, plain);
  ASSERT_TRUE(cost);
  EXPECT_EQ(cost->back, 1u);
  // A sample keeps 4,194,304 bytes and 256 passages, so whole.log frees 1,000,000 bytes of text,
  // counted twice, and 300 - 256 = 44 passages. small.txt has no excess, and doc.pdf is refused by
  // plain.
  EXPECT_EQ(cost->freed, 44u * 1'188 + 2u * 1'000'000);
  EXPECT_EQ(cost->files, 0u);
}

TEST_F(LongFiles, AnEmptyRuleCostsNothing) {
  file_with("/x/a.log", 10'000'000, 4'194'304, 256);
  EXPECT_EQ(long_files_cost(LongFilesRule{}, *store, plain), LongFilesCost{});
}

}  // namespace
}  // namespace quendral

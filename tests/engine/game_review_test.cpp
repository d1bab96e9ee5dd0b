// The review of a whole game: the marks, the cache key and file, a review
// run through a fake engine, one taken from the cache and one stopped.

#include "core/engine/game_review.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/chess/pgn_game.h"
#include "tests/engine/fake_uci_engine.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using testing::FakeUciEngine;

// Tests the review of a game from the mark of a single move up to whole runs against a scripted
// engine. The mark, name and JSON tests call plain functions; the runs start review_game, which
// works in the background and is watched through snapshots of its state. This helper polls such a
// state every 10 ms, about ten seconds at most, and then returns the last snapshot even if it is
// unfinished, so callers check done themselves. The runs share the rule that only a finished
// review may serve as a cache.
Review wait_done(const ReviewState& state) {
  for (int i = 0; i < 1000; ++i) {
    Review review = review_snapshot(state);
    if (review.done) return review;
    std::this_thread::sleep_for(10ms);
  }
  return review_snapshot(state);
}

TEST(ReviewMark, LossesAreMarkedByThreshold) {
  struct Case {
    std::int32_t before, after;
    bool surprise;
    std::optional<std::uint8_t> mark;
  };
  // The loss is before minus after: 300 or more gives 4, 100 to 299 gives 2, 50 to 99 gives 6.
  // Below 50 there is a mark, 5, only for a surprise. From 20 to -130 is a loss of 150 and so a 2;
  // a mate one move nearer, -1097 to -1098, loses 1 and gets none.
  const Case cases[] = {
      {300, 0, false, 4},  {299, 0, false, 2},   {100, 0, false, 2},           {99, 0, false, 6},
      {50, 0, false, 6},   {49, 0, true, 5},     {49, 0, false, std::nullopt}, {1097, 500, false, 4},
      {20, -130, false, 2}, {-1097, -1098, false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(review_mark(c.before, c.after, c.surprise), c.mark) << c.before << " " << c.after;
}

TEST(ReviewCache, NameIsTheHashOfEngineLimitStartAndMoves) {
  const chess::GameRecord game = chess::parse_pgn_game("1. e4 e5 2. Nf3 *");
  ChessConfig config;
  config.review_limit = "time";
  config.review_time = 10;
  const EngineCommand engine = InstalledEngine{"/usr/games/stockfish"};

  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // This is 64-bit FNV-1a, worked out here independently of the code under test. The zero byte
  // after each part keeps the borders apart, so "e4", "e5" cannot hash like "e4e5". Bytes are
  // taken unsigned, since a negative char would change the upper bits in the xor.
  const auto part = [&](std::string_view text) {
    for (unsigned char c : std::string(text) + std::string(1, '\0')) hash = (hash ^ c) * 0x100000001b3ULL;
  };
  // The time of 10 set above is hashed as 50, the lower bound, so the name follows the limit
  // actually used. Changing the parts or their order gives every existing cache file a new name.
  for (std::string_view text : {std::string_view("/usr/games/stockfish"), std::string_view("50"),
                                std::string_view(game.start_fen), std::string_view("e4"), std::string_view("e5"),
                                std::string_view("Nf3")})
    part(text);
  char expected[32];
  std::snprintf(expected, sizeof expected, "%016llx.json", static_cast<unsigned long long>(hash));
  EXPECT_EQ(review_cache_name(engine, config, game), expected);

  // The expected hash has no part for an empty options table, but kept options must change the
  // name, since they can change what the engine finds.
  config.engines["Stockfish"] = {{"Hash", EngineOptionValue::of_integer(64)}};
  EXPECT_EQ(engines_table_text(config.engines), "{\"Stockfish\": {\"Hash\": Integer(64)}}");
  EXPECT_NE(review_cache_name(engine, config, game), expected);
  EXPECT_NE(review_cache_name(ContainerEngine{"podman", "example/stockfish"}, ChessConfig{}, game),
            review_cache_name(engine, ChessConfig{}, game));

  config.review_limit = "depth";
  config.review_depth = 0;
  EXPECT_EQ(review_limit(config), SearchLimit(SearchDepth{1}));
}

TEST(ReviewCache, JsonReadsBackInAnyOrderOrAsArrays) {
  Review review;
  review.engine = "Fake 1.2";
  review.start = 20;
  review.plies = {Ply{0, 1097, "#3", 4, {"e4", "e5"}, true}, Ply{1, -5, "\u22120.05", std::nullopt, {}},
                  Ply{2, 1629, "+16.29", std::nullopt, {}}};
  review.total = 3;
  review.done = true;
  const std::string json = review_json(review);
  EXPECT_EQ(json,
            "{\"engine\":\"Fake 1.2\",\"start\":20,\"plies\":[{\"node\":0,\"cp\":1097,\"eval\":\"#3\",\"mark\":4,"
            "\"best\":[\"e4\",\"e5\"],\"mate\":true},{\"node\":1,\"cp\":-5,\"eval\":\"\u22120.05\",\"mark\":null,"
            "\"best\":[],\"mate\":false},{\"node\":2,\"cp\":1629,\"eval\":\"+16.29\",\"mark\":null,\"best\":[],"
            "\"mate\":false}],\"total\":3,\"done\":true,\"error\":null,\"start_mate\":false}");
  // White space after the closing brace is accepted, other text is not, as the list of bad inputs
  // shows.
  std::optional<Review> back = read_review_json(json + "\n ");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->plies, review.plies);
  EXPECT_EQ(back->start_evaluation(), (Evaluation{20, false}));

  // In array form the position decides the field: engine, start, plies, total, done, error,
  // start_mate, with a surplus element ignored. Each ply is an array too, ending in its mate flag.
  std::optional<Review> arrays =
      read_review_json(" [\"E\", 1098, [[3, 5, \"+0.05\", null, [], false]], 1, false, null, true, \"more\"] ");
  ASSERT_TRUE(arrays);
  EXPECT_EQ(arrays->plies, (std::vector<Ply>{Ply{3, 5, "+0.05", std::nullopt, {}}}));
  EXPECT_EQ(arrays->start_evaluation(), (Evaluation{1098, true}));
  EXPECT_FALSE(arrays->done);

  // Refused are, among others, a missing done, text after the value, a negative node and a start
  // of 3000000000, which does not fit a signed 32-bit integer. Mates live in 1001 to 1100 either
  // way, so 1629 or 35 flagged as a mate contradicts itself.
  for (const char* bad : {"{\"engine\":\"E\",\"plies\":[],\"total\":0}", "{} x", "[\"E\",null,[],1,true,null] 1",
                          "{\"engine\":\"E\",\"plies\":[{\"node\":-1,\"cp\":0,\"eval\":\"\",\"best\":[]}],\"total\":1,"
                          "\"done\":true}",
                          "{\"engine\":\"E\",\"start\":3000000000,\"plies\":[],\"total\":0,\"done\":true}",
                          // A mate where no mate is folded, or a flag that is no flag.
                          "{\"engine\":\"E\",\"start\":1629,\"start_mate\":true,\"plies\":[],\"total\":0,\"done\":true}",
                          "{\"engine\":\"E\",\"plies\":[{\"node\":0,\"cp\":35,\"eval\":\"\",\"best\":[],\"mate\":true}],"
                          "\"total\":1,\"done\":true}",
                          "{\"engine\":\"E\",\"plies\":[{\"node\":0,\"cp\":1097,\"eval\":\"\",\"best\":[],\"mate\":1}],"
                          "\"total\":1,\"done\":true}"})
    EXPECT_FALSE(read_review_json(bad)) << bad;
}

// A cache written before mates were told apart from scores holds no flag:
// its values from 1001 to 1100 either way are its mates and stay mates,
// scores beyond them are centipawns, and every text follows the value read
// (that program wrote #−529 for +16.29).
TEST(ReviewCache, OlderFilesKeepTheirMates) {
  const std::optional<Review> old = read_review_json(
      "{\"engine\":\"E\",\"start\":1097,\"plies\":["
      "{\"node\":0,\"cp\":-1098,\"eval\":\"#\u22122\",\"mark\":null,\"best\":[]},"
      "{\"node\":1,\"cp\":1629,\"eval\":\"#-529\",\"mark\":null,\"best\":[]},"
      "{\"node\":2,\"cp\":-1100,\"eval\":\"#\u22120\",\"mark\":null,\"best\":[]},"
      "{\"node\":3,\"cp\":1000,\"eval\":\"+10.00\",\"mark\":null,\"best\":[]},"
      "{\"node\":4,\"cp\":-1101,\"eval\":\"#\u22121\",\"mark\":null,\"best\":[]}],"
      "\"total\":5,\"done\":true,\"error\":null}");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->start_evaluation(), (Evaluation{1097, true}));
  // The distance to mate is 1100 minus the size of the value, so -1098 is a mate in 2. -1101 lies
  // just outside the range and becomes a score of -11.01, replacing the mate text in the file.
  const std::pair<Evaluation, const char*> plies[] = {
      {{-1098, true}, "#\u22122"}, {{1629, false}, "+16.29"},    {{-1100, true}, "#\u22120"},
      {{1000, false}, "+10.00"},   {{-1101, false}, "\u221211.01"},
  };
  ASSERT_EQ(old->plies.size(), std::size(plies));
  for (std::size_t i = 0; i < std::size(plies); ++i) {
    EXPECT_EQ(old->plies[i].evaluation(), plies[i].first) << i;
    EXPECT_EQ(old->plies[i].eval, plies[i].second) << i;
  }
}

// The fixture is built anew for each test, so each starts with an empty cache folder and its own
// engine script.
class GameReviewRun : public ::testing::Test {
 protected:
  // Every search gets this same answer whatever the position. With all scores at 0 no move loses
  // anything, so no ply may get a mark.
  void SetUp() override { fake.write("go", "info depth 5 score cp 0 pv e2e4\nbestmove e2e4\n"); }
  EngineCommand engine() const { return InstalledEngine{fake.program().string()}; }
  FakeUciEngine fake;
  testing::ScratchDir cache;
  chess::GameRecord game = chess::parse_pgn_game("1. e4 e5 2. Nf3 *");
};

TEST_F(GameReviewRun, RunsThroughWritesTheCacheAndComesBackFromIt) {
  auto [state, stop] = review_game(engine(), ChessConfig{}, game, cache.path());
  const Review review = wait_done(state);
  ASSERT_TRUE(review.done);
  ASSERT_FALSE(review.error) << review.error->debug_text();
  EXPECT_EQ(review.engine, "Fake 1.2");
  EXPECT_EQ(review.start, 0);
  EXPECT_EQ(review.total, 3u);
  ASSERT_EQ(review.plies.size(), 3u);
  EXPECT_EQ(review.plies[0].best, std::vector<std::string>{});  // e4 was the engine's move
  for (const Ply& ply : review.plies) EXPECT_EQ(ply.mark, std::nullopt);
  const std::filesystem::path file = cache.path() / review_cache_name(engine(), ChessConfig{}, game);
  // The file is looked for as soon as done is seen, so the review has to write it before it
  // reports done.
  ASSERT_TRUE(std::filesystem::exists(file));

  // The same game again comes from the cache: no engine is started, so one
  // that cannot start changes nothing.
  ChessConfig same;
  auto [again, again_stop] = review_game(engine(), same, game, cache.path());
  // There is no waiting here: a cached review must be complete when review_game returns.
  const Review cached = review_snapshot(again);
  EXPECT_TRUE(cached.done);
  EXPECT_EQ(cached.plies, review.plies);
  std::filesystem::remove(fake.program());
  auto [third, third_stop] = review_game(engine(), same, game, cache.path());
  EXPECT_TRUE(review_snapshot(third).done);
  EXPECT_FALSE(review_snapshot(third).error);
}

TEST_F(GameReviewRun, StoppedReviewKeepsWhatItHasAndWritesNoFile) {
  // The script sleeps 0.2 seconds before each answer, which leaves time to stop between the first
  // ply and the third. The loop below polls every 10 ms, for five seconds at most.
  fake.write("go_delay", "0.2");
  auto [state, stop] = review_game(engine(), ChessConfig{}, game, cache.path());
  for (int i = 0; i < 500 && review_snapshot(state).plies.empty(); ++i) std::this_thread::sleep_for(10ms);
  stop.request();
  const Review review = wait_done(state);
  EXPECT_TRUE(review.done);
  EXPECT_FALSE(review.error);
  EXPECT_GE(review.plies.size(), 1u);
  EXPECT_LT(review.plies.size(), 3u);
  EXPECT_TRUE(std::filesystem::is_empty(cache.path()));
}

TEST_F(GameReviewRun, UnfinishedCacheIsIgnoredAndEngineFailureIsKept) {
  const std::filesystem::path file = cache.path() / review_cache_name(engine(), ChessConfig{}, game);
  Review unfinished;
  unfinished.engine = "Old";
  unfinished.total = 3;
  // Used here only to put a file under the exact name the review will look for. done was left at
  // its default, so the content is readable but unfinished. With the engine gone as well, an error
  // in the result proves that the cache was passed over and a start was tried.
  FakeUciEngine::write_program(file, review_json(unfinished));
  std::filesystem::remove(fake.program());
  auto [state, stop] = review_game(engine(), ChessConfig{}, game, cache.path());
  const Review review = wait_done(state);
  EXPECT_TRUE(review.done);
  EXPECT_TRUE(review.error);
  EXPECT_TRUE(review.plies.empty());
}

}  // namespace
}  // namespace quendral

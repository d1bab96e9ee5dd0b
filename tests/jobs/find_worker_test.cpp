// The find worker on a clock of its own: requests arrive at given times,
// and its settling sleeps move that clock on, so that what it answers, and
// when, is exact however loaded the machine is.
#include "app/find/find_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace quendral {
namespace {

using std::chrono::milliseconds;

struct Arrival {
  milliseconds at;
  std::uint64_t generation;
};

struct WorkerRun {
  std::vector<FindResultBatch> results;
  std::vector<milliseconds> answered_at;  // on the worker's clock
  std::vector<std::string> queries_answered;
};

// Runs the worker on the calling thread. Requests are delivered when the
// clock passes their time; the first one waits in the channel at 0. Once
// all have been delivered and answered, the channel closes. In two turns,
// each answer hands on its names and words 5 ms in and ends 5 ms later,
// asking every millisecond of that whether it is still wanted.
WorkerRun run_worker(const std::vector<Arrival>& arrivals, bool two_turns = false) {
  auto [tx, rx] = make_channel<FindWorkerRequest>();
  auto [results_tx, results_rx] = make_channel<FindResultBatch>();
  std::optional<Sender<FindWorkerRequest>> open{std::move(tx)};
  milliseconds now{0};
  std::size_t delivered = 0;
  auto deliver = [&] {
    while (delivered < arrivals.size() && arrivals[delivered].at <= now) {
      FindWorkerRequest r;
      r.generation = arrivals[delivered].generation;
      r.find.query = "q" + std::to_string(r.generation);
      open->send(r);
      ++delivered;
    }
  };
  WorkerRun run;
  deliver();
  FindSettle settle;
  settle.sleep = [&](milliseconds d) {
    now += d;
    deliver();
  };
  FindAnswerer answer = [&](const helper::Request::Find& find, const helper::FindSoFar& so_far,
                            const helper::FindWanted& wanted) -> std::optional<helper::Found> {
    run.answered_at.push_back(now);
    run.queries_answered.push_back(find.query);
    // A request that comes while this one is answered waits for the next turn.
    now += milliseconds(5);
    deliver();
    if (two_turns) {
      helper::Found names_and_words;
      names_and_words.about_later = true;
      bool go_on = so_far(names_and_words);
      // The second turn takes as long again.
      for (int ms = 0; go_on && ms < 5; ++ms) {
        now += milliseconds(1);
        deliver();
        go_on = wanted();
      }
      if (!go_on) {
        if (delivered == arrivals.size()) open.reset();
        return std::nullopt;
      }
    }
    if (delivered == arrivals.size()) open.reset();
    return helper::Found{};
  };
  find_worker(std::move(rx), std::move(results_tx), answer, settle);
  while (auto batch = results_rx.try_recv()) run.results.push_back(*batch);
  return run;
}

TEST(FindWorker, ABurstIsAnsweredOnceForItsNewestRequestAfterTheQuietTime) {
  const WorkerRun run = run_worker({{milliseconds(0), 1}, {milliseconds(20), 2}, {milliseconds(40), 3}});
  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_EQ(run.results[0].generation, 3u);
  EXPECT_EQ(run.answered_at, std::vector<milliseconds>{milliseconds(160)});
}

TEST(FindWorker, ARequestDuringAnAnswerIsAnsweredAfterIt) {
  const WorkerRun run = run_worker({{milliseconds(0), 1}, {milliseconds(82), 2}});
  ASSERT_EQ(run.results.size(), 2u);
  EXPECT_EQ(run.results[0].generation, 1u);
  EXPECT_EQ(run.results[1].generation, 2u);
  EXPECT_EQ(run.answered_at, (std::vector<milliseconds>{milliseconds(80), milliseconds(165)}));
}

// The names and words go out first and the whole answer after them; a
// request that came meanwhile, before the names and words or while the
// whole answer is awaited, ends the answer after its first part, and is the
// one answered next.
TEST(FindWorker, AnAnswerInTwoTurnsSendsBothUnlessANewerRequestCame) {
  const WorkerRun alone = run_worker({{milliseconds(0), 1}}, true);
  ASSERT_EQ(alone.results.size(), 2u);
  EXPECT_EQ(alone.results[0].generation, 1u);
  EXPECT_TRUE(alone.results[0].found.about_later);
  EXPECT_EQ(alone.results[1].generation, 1u);
  EXPECT_FALSE(alone.results[1].found.about_later);

  const WorkerRun interrupted = run_worker({{milliseconds(0), 1}, {milliseconds(82), 2}}, true);
  ASSERT_EQ(interrupted.results.size(), 3u);
  EXPECT_EQ(interrupted.results[0].generation, 1u);
  EXPECT_TRUE(interrupted.results[0].found.about_later);
  EXPECT_EQ(interrupted.results[1].generation, 2u);
  EXPECT_TRUE(interrupted.results[1].found.about_later);
  EXPECT_EQ(interrupted.results[2].generation, 2u);
  EXPECT_FALSE(interrupted.results[2].found.about_later);
  EXPECT_EQ(interrupted.queries_answered, (std::vector<std::string>{"q1", "q2"}));

  const WorkerRun awaited = run_worker({{milliseconds(0), 1}, {milliseconds(87), 2}}, true);
  ASSERT_EQ(awaited.results.size(), 3u);
  EXPECT_EQ(awaited.results[0].generation, 1u);
  EXPECT_TRUE(awaited.results[0].found.about_later);
  EXPECT_EQ(awaited.results[1].generation, 2u);
  EXPECT_TRUE(awaited.results[1].found.about_later);
  EXPECT_EQ(awaited.results[2].generation, 2u);
  EXPECT_FALSE(awaited.results[2].found.about_later);
  // The newer one is answered once it settled, not after the whole wait.
  EXPECT_EQ(awaited.answered_at, (std::vector<milliseconds>{milliseconds(80), milliseconds(167)}));
}

TEST(FindWorker, EndsWhenItsResultsHaveNoReceiver) {
  auto [tx, rx] = make_channel<FindWorkerRequest>();
  auto [results_tx, results_rx] = make_channel<FindResultBatch>();
  { Receiver<FindResultBatch> gone = std::move(results_rx); }
  tx.send(FindWorkerRequest{});
  int answered = 0;
  FindSettle settle{milliseconds(1), [](milliseconds) {}};
  find_worker(std::move(rx), std::move(results_tx),
              [&](const helper::Request::Find&, const helper::FindSoFar&,
                  const helper::FindWanted&) -> std::optional<helper::Found> {
                ++answered;
                return helper::Found{};
              },
              settle);
  EXPECT_EQ(answered, 1);
}

}  // namespace
}  // namespace quendral

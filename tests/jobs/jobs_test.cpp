#include "app/shell/jobs.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/modal.h"
#include "core/i18n/language.h"

namespace quendral {
namespace {

struct Step {
  int n = 0;
};
struct Done {
  std::string text;
};
using TestEvent = std::variant<Step, Done>;
bool is_final_event(const TestEvent& e) { return std::holds_alternative<Done>(e); }

// A job kind that records what reaches its handlers.
class TestJob : public ChannelJob<TestEvent> {
 public:
  explicit TestJob(JobTraits traits, std::vector<std::string>* seen, std::string label = "\"a\"")
      : ChannelJob(traits, std::move(label)), seen_(seen) {}
  std::function<void(App&)> after_final;

 protected:
  void on_event(App&, TestEvent e) override {
    if (const auto* step = std::get_if<Step>(&e)) seen_->push_back("step " + std::to_string(step->n));
    else seen_->push_back("event " + std::get<Done>(e).text);
  }
  void on_final(App& app, TestEvent e) override {
    seen_->push_back("done " + std::get<Done>(e).text);
    if (after_final) after_final(app);
  }

 private:
  std::vector<std::string>* seen_;
};

// Starts a job whose body only hands its sending end to the test.
Sender<TestEvent> start(App& app, JobTraits traits, std::vector<std::string>* seen, const JobOwner* owner = nullptr) {
  Sender<TestEvent> kept;
  app.jobs().set_launcher([](std::function<void()> body) { body(); });
  app.jobs().start(std::make_unique<TestJob>(traits, seen), [&kept](Sender<TestEvent> s) { kept = std::move(s); },
                   owner);
  return kept;
}

TEST(Jobs, OneEventAPassAndTheFinalEventFreesTheKindForTheNextJobAtOnce) {
  App app;
  std::vector<std::string> seen;
  Sender<TestEvent> tx = start(app, JobTraits{}, &seen);
  tx.send(Step{1});
  tx.send(Step{2});
  tx.send(Done{"first"});

  EXPECT_TRUE(app.jobs().pump(app));
  EXPECT_EQ(seen, std::vector<std::string>{"step 1"});
  ASSERT_NE(app.jobs().find<TestJob>(), nullptr);
  app.jobs().pump(app);
  app.jobs().find<TestJob>()->after_final = [&](App& a) {
    // The final event is applied with the job gone, so a second one may start.
    EXPECT_EQ(a.jobs().find<TestJob>(), nullptr);
    tx = start(a, JobTraits{}, &seen);
  };
  app.jobs().pump(app);
  EXPECT_EQ(seen, (std::vector<std::string>{"step 1", "step 2", "done first"}));
  ASSERT_NE(app.jobs().find<TestJob>(), nullptr);  // the second job
  tx.send(Done{"second"});
  app.jobs().pump(app);
  EXPECT_EQ(seen.back(), "done second");
  EXPECT_EQ(app.jobs().find<TestJob>(), nullptr);
  EXPECT_FALSE(app.jobs().pump(app));  // nothing more arrives
}

TEST(Jobs, ADrainingJobTakesEverythingThatCameInOnePass) {
  App app;
  std::vector<std::string> seen;
  Sender<TestEvent> tx = start(app, JobTraits{.drains = true}, &seen);
  tx.send(Step{1});
  tx.send(Step{2});
  tx.send(Done{"x"});
  app.jobs().pump(app);
  EXPECT_EQ(seen, (std::vector<std::string>{"step 1", "step 2", "done x"}));
  EXPECT_EQ(app.jobs().find<TestJob>(), nullptr);
}

TEST(Jobs, AJobWhoseThreadEndedWithoutItsFinalEventLeavesWithTheFallback) {
  set_language("en-GB");
  App app;
  std::vector<std::string> seen;
  {
    Sender<TestEvent> tx = start(app, JobTraits{}, &seen);
    tx.send(Step{3});
  }  // the job's thread ended without its final event
  app.jobs().pump(app);
  EXPECT_EQ(seen, std::vector<std::string>{"step 3"});
  EXPECT_NE(app.jobs().find<TestJob>(), nullptr);  // the event came first
  app.jobs().pump(app);
  EXPECT_EQ(app.jobs().find<TestJob>(), nullptr);
  EXPECT_EQ(app.input().status_line, "\"a\": stopped before it was done");
}

TEST(Jobs, WritingJobsKeepTheProgramFromQuittingUntilDroppedOrDone) {
  App app;
  std::vector<std::string> seen;
  Sender<TestEvent> reading = start(app, JobTraits{.stoppable = true}, &seen);
  EXPECT_FALSE(app.jobs().writing_running());
  Sender<TestEvent> writing = start(app, JobTraits{.writes_files = true, .stoppable = true}, &seen);
  EXPECT_TRUE(app.jobs().writing_running());

  app.jobs().stop_writing();
  // The first job found is the reading one: only the writing one was asked to stop.
  EXPECT_FALSE(app.jobs().find<TestJob>()->stop_requested());
  EXPECT_TRUE(app.jobs().writing_running());  // until its final event comes

  app.jobs().drop_writing();
  EXPECT_FALSE(app.jobs().writing_running());
  EXPECT_NE(app.jobs().find<TestJob>(), nullptr);
  // Sends of the dropped job go nowhere; the other one is still heard.
  EXPECT_FALSE(writing.send(Done{"w"}));
  EXPECT_TRUE(reading.send(Done{"r"}));
  app.jobs().pump(app);
  EXPECT_EQ(seen, std::vector<std::string>{"done r"});
}

TEST(Jobs, AJobAScreenStartedLeavesUnheardWithTheScreen) {
  App app;
  std::vector<std::string> seen;
  struct Owner : ModalScreen {
    KeyAnswer key(App&, const KeyChord&) override { return KeyAnswer::Stay; }
    std::optional<term::Position> draw(term::Buffer&, term::Rect, const App&) const override { return {}; }
  };
  auto screen = std::make_unique<Owner>();
  Sender<TestEvent> tx = start(app, JobTraits{}, &seen, &screen->jobs());
  tx.send(Step{1});
  app.jobs().pump(app);
  EXPECT_EQ(seen.size(), 1u);

  screen.reset();
  tx.send(Done{"late"});
  app.jobs().pump(app);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(app.jobs().find<TestJob>(), nullptr);
  EXPECT_FALSE(tx.send(Step{2}));
}

TEST(Jobs, ACopyOfAScreenOwnsNoneOfTheOriginalsJobs) {
  App app;
  std::vector<std::string> seen;
  JobOwner original;
  Sender<TestEvent> tx = start(app, JobTraits{}, &seen, &original);
  {
    JobOwner copy = original;
    copy = original;
  }  // the copy goes; the original's job stays
  tx.send(Step{1});
  app.jobs().pump(app);
  EXPECT_EQ(seen, std::vector<std::string>{"step 1"});
  EXPECT_NE(app.jobs().find<TestJob>(), nullptr);
}

TEST(Jobs, ALastingStreamNeverLeaves) {
  App app;
  std::vector<std::string> seen;
  {
    Sender<TestEvent> tx = start(app, JobTraits{.drains = true, .lasting = true}, &seen);
    tx.send(Step{1});
    tx.send(Done{"not final here"});
  }
  app.jobs().pump(app);
  app.jobs().pump(app);
  // A stream has no final event: what would end a job is one more event.
  EXPECT_EQ(seen, (std::vector<std::string>{"step 1", "event not final here"}));
  EXPECT_NE(app.jobs().find<TestJob>(), nullptr);
}

}  // namespace
}  // namespace quendral

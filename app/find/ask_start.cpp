/*
 * Runs the questions of the Ask conversation kept in the session. Starting one stops the job
 * before it, appends an exchange and gives the new job its own copy of the settings, earlier turns
 * and folder. What a job sends back goes to whichever exchange is last, so the old job's channel
 * has to go first. Two side workers load the model and open the chat client ahead of need.
 */
#include "app/find/ask_start.h"

#include <memory>
#include <utility>

#include "app/find/ask_job.h"
#include "app/find/find_rows.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/session.h"
#include "app/shell/worker_job.h"
#include "core/meaning/ask_budget.h"
#include "core/meaning/ask_chat.h"
#include "core/platform/http_post.h"

namespace quendral {
namespace {

constexpr JobTraits kAskTraits{.drains = true, .quick_answers = true};

// The answer of the last question as it streams in.
class AskRun : public ChannelJob<AskEvent> {
 public:
  AskRun() : ChannelJob(kAskTraits, "Ask") {}

  // A newer question, or the end of the conversation: what this job still
  // sends goes nowhere.
  void drop() {
    // Pieces already queued go with the old receiver; left there, they would be added to the newer
    // question's answer.
    receiver() = Receiver<AskEvent>();
    end();
  }

 protected:
  void on_event(App& app, AskEvent event) override {
    AskExchange* last = last_exchange(app);
    if (last == nullptr) return;
    if (event.kind == AskEvent::Kind::Sources) {
      last->sources = std::move(event.paths);
      last->similar = std::move(event.similar);
      last->summary = std::move(event.summary);
    } else {
      last->answer += event.text;
    }
  }
  void on_final(App& app, AskEvent event) override {
    if (AskExchange* last = last_exchange(app)) last->error = std::move(event.error);
  }

 private:
  // Looked up anew for each event, as the exchanges may grow or be cleared between two; null when
  // there are none.
  static AskExchange* last_exchange(App& app) {
    std::vector<AskExchange>& exchanges = app.session().ask.exchanges;
    return exchanges.empty() ? nullptr : &exchanges.back();
  }
};

// The model loading on the server while the first question's sources are
// gathered; a later question finds it loading, or loaded, already.
class AskWarmUp final : public WorkerJob {
 public:
  AskWarmUp() : WorkerJob("Ask warm-up") {}
};

class ChatClientOpening final : public WorkerJob {
 public:
  ChatClientOpening() : WorkerJob("Ask client") {}
};

void stop_running_question(App& app) {
  app.session().ask.stop.request();
  if (AskRun* run = app.jobs().find<AskRun>()) run->drop();
}

}  // namespace

void start_ask(App& app, const std::string& question, const std::optional<std::filesystem::path>& scope) {
  AskConversation& ask = app.session().ask;
  stop_running_question(app);
  // The old flag stays set for the old job; the new one needs its own, or it would start out
  // stopped.
  ask.stop = StopFlag();

  AskJob job;
  // Failed exchanges and those without any text are left out: of three where the second failed,
  // the job gets the first and third.
  for (const AskExchange& exchange : ask.exchanges)
    if (!exchange.error && !exchange.answer.empty()) job.earlier.push_back({exchange.question, exchange.answer});
  ask.exchanges.push_back(AskExchange{question, {}, {}, {}, {}, std::nullopt});

  job.search = app.looks().config.search;
  job.question = question;
  job.folder = app.panels().active_panel().path;
  job.scope = scope;
  job.helper = app.session().helper;
  job.stop = ask.stop;
  // Reads job.search, so it has to come before the job is moved into the thread body below.
  if (std::function<void()> warm_up = chat_warm_up(job.search); warm_up && !app.jobs().find<AskWarmUp>())
    start_worker(app.jobs(), std::make_unique<AskWarmUp>(), std::move(warm_up));
  app.jobs().start(std::make_unique<AskRun>(), [job = std::move(job)](Sender<AskEvent> sender) mutable {
    job.sender = std::move(sender);
    ask_job(std::move(job));
  });
}

void end_ask_conversation(App& app) {
  stop_running_question(app);
  AskConversation& ask = app.session().ask;
  ask.exchanges.clear();
  ask.model_checked.reset();
}

bool ask_running(const App& app) { return app.jobs().find<AskRun>() != nullptr; }

void keep_chat_client_open(App& app, bool asking) {
  AskConversation& ask = app.session().ask;
  const SearchConfig& search = app.looks().config.search;
  const bool wanted = asking && !search.ask_model.empty() && !is_builtin_chat_model(search.ask_model) &&
                      !ask_off_reason(app);
  if (!wanted) {
    ask.open_client.reset();
    return;
  }
  if (ask.open_client) return;
  // Set before the worker starts: the next call finds the holder and returns above, even while the
  // client is still being opened.
  ask.open_client = std::make_shared<OpenChatClient>();
  // The worker shares the holder, so a reset in the meantime still leaves it a place to write to,
  // freed with the last owner.
  start_worker(app.jobs(), std::make_unique<ChatClientOpening>(),
               [kept = ask.open_client] { kept->client = chat_client(); });
}

}  // namespace quendral

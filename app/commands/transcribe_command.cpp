/*
 * Takes the selection to the search helper in two jobs with a question between them. The first job
 * plans the transcription, its on_final opens the confirmation, and a yes starts the second, which
 * sends the recordings and reports how many were taken. The recordings named in the plan are the
 * ones sent, so a selection changed while the question is open has no effect.
 */
#include "app/commands/transcribe_command.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs/confirmation.h"
#include "app/dialogs/message.h"
#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/helper_status.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panel_selection.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "core/config/key_display.h"
#include "core/helper/helper_requests.h"
#include "core/helper/transcription_question.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

namespace fs = std::filesystem;

std::string settings_key(const App& app) {
  return terminal_key_of_action(app.looks().config.keys, Action::Settings).value_or("");
}

// How many recordings the helper took in; none when it did not answer.
struct TranscribeSent {
  // Zero is an answer and is told as 0 taken; only an empty value means that the helper did not
  // reply.
  std::optional<std::uint64_t> taken;
};
bool is_final_event(const TranscribeSent&) { return true; }

class TranscribeSendJob final : public ChannelJob<TranscribeSent> {
 public:
  TranscribeSendJob() : ChannelJob(JobTraits{}, tr("common.loading")) {}

 protected:
  void on_final(App& app, TranscribeSent sent) override {
    app.input().status_line =
        sent.taken ? tr("whisper.taken", {{"n", std::to_string(*sent.taken)}, {"key", settings_key(app)}})
                   : tr("whisper.no_helper");
  }
};

void send_to_helper(App& app, std::vector<std::string> recordings) {
  helper::SharedHelperClient client = app.session().helper;
  // Without a client no job is started, and the user reads the same text as when the helper does
  // not answer.
  if (!client) {
    app.input().status_line = tr("whisper.no_helper");
    return;
  }
  app.jobs().start(std::make_unique<TranscribeSendJob>(),
                   [client = std::move(client), recordings = std::move(recordings)](Sender<TranscribeSent> out) {
                     (void)out.send(TranscribeSent{helper::send_transcribe(*client, recordings)});
                   });
}

struct TranscribePlanned {
  helper::TranscriptionQuestion question;
};
bool is_final_event(const TranscribePlanned&) { return true; }

class TranscribePlanJob final : public ChannelJob<TranscribePlanned> {
 public:
  TranscribePlanJob() : ChannelJob(JobTraits{}, tr("common.loading")) {}
  // Lets the command end a plan that a newer request replaces, so that two questions do not come
  // up for two presses of the key.
  void superseded() { end(); }

 protected:
  void on_final(App& app, TranscribePlanned planned) override {
    // Clears the loading text only while it still stands there; a message set by another command
    // in the meantime is kept. The command must therefore write the same text as this job's label.
    if (app.input().status_line == label()) app.input().status_line.reset();
    modal::Confirmation ask(action_label(Action::Transcribe), render(planned.question.text),
                            [recordings = std::move(planned.question.recordings)](App& app) mutable {
                              // The list is moved out, which is why the lambda is mutable and good
                              // for one yes. Its app parameter hides the outer one, so no
                              // reference to App is held while the dialog waits.
                              send_to_helper(app, std::move(recordings));
                            });
    ask.yes_verb = tr("whisper.go");
    ask.shows_plan = true;
    ask.feature = "transcripts";
    open_job_dialog(app.screens().modal, app.screens().pending, std::move(ask));
  }
};

}  // namespace

void transcribe_command(App& app) {
  const std::string title = action_label(Action::Transcribe);
  const SearchConfig& search = app.looks().config.search;
  // Both switches are needed: whisper on with text search off ends in this message too.
  if (!search.whisper || !search.text) {
    app.screens().modal.emplace(modal::Message(title, tr("whisper.off_tui", {{"key", settings_key(app)}})));
    return;
  }
  std::vector<fs::path> items = selected_paths(app.panels().active_panel());
  // Stays empty when the helper's status tells nothing of transcripts; the plan is then made
  // without a rate.
  std::optional<double> rate;
  if (auto transcripts = helper_status_now(app).transcripts) rate = transcripts->rate;
  // Must come before the start below, or find could return the new job and end that one.
  if (TranscribePlanJob* earlier = app.jobs().find<TranscribePlanJob>()) earlier->superseded();
  app.input().status_line = tr("common.loading");
  // The configuration is copied into the worker, so a change of settings during the planning does
  // not touch what it reads.
  app.jobs().start(std::make_unique<TranscribePlanJob>(),
                   [config = app.looks().config, items = std::move(items), rate](Sender<TranscribePlanned> out) {
                     (void)out.send(TranscribePlanned{helper::prepare_transcription_plan(config, items, rate)});
                   });
}

}  // namespace quendral

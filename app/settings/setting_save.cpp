#include "app/settings/setting_save.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/settings/chess_engines.h"
#include "app/settings/settings_jobs.h"
#include "app/shell/app.h"
#include "app/shell/config_change.h"
#include "app/shell/helper_jobs.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/search_setup.h"
#include "app/shell/session.h"
#include "core/config/config_edit.h"
#include "core/config/config_file_read.h"
#include "core/config/config_loader.h"
#include "core/config/named_settings.h"
#include "core/config/setting_save_plan.h"
#include "core/helper/helper_client.h"
#include "core/helper/helper_requests.h"
#include "core/helper/long_files_change_cost.h"
#include "core/helper/meaning_benchmark.h"
#include "core/indexer/meaning_pass.h"
#include "core/meaning/builtin_meaning_files.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

void say_error(SettingsScreen& screen, std::string text) {
  screen.message = std::move(text);
  screen.message_is_error = true;
}

void say_saved(SettingsScreen& screen) {
  screen.message = tr("settings.saved", {{"path", screen.config_path->string()}});
  screen.message_is_error = false;
}

// The engines listed mark the one the running configuration names, saved
// or not: a typed or cleared engine field marks its engine, or none.
void follow_engine_setting(App& app, SettingsScreen& screen, const SettingChanges& changes) {
  if (!screen.engines.empty() && changes.contains("chess_engine"))
    screen.engines = known_engine_list(app.looks().config.chess.engine);
}

// The helper's price of a new long-files rule; its answer is the question.
class LongFilesQuestion final : public ChannelJob<SettingChangePriced> {
 public:
  LongFilesQuestion() : ChannelJob(JobTraits{.ends_unseen = true}, tr("long.pricing_change")) {}

 protected:
  void on_final(App& app, SettingChangePriced priced) override {
    SettingsScreen* screen = open_settings_record(app);
    if (!screen) return;
    screen->edit = edit::ConfirmChanges{render(priced.cost), std::move(priced.changes)};
    screen->message.reset();
  }
};

// What a change of the embedding model costs, asked of the helper and
// timed on a job: the question before it is written, or none.
struct MeaningChangeAsked {
  SettingChanges changes;
  SearchConfig candidate;
  std::optional<Message> question;
};
inline bool is_final_event(const MeaningChangeAsked&) { return true; }

void ask_long_files_or_commit(App& app, SettingsScreen& screen, SettingChanges changes, const SearchConfig& candidate,
                              SettingSavePlan* plan = nullptr);

class MeaningChangeQuestion final : public ChannelJob<MeaningChangeAsked> {
 public:
  MeaningChangeQuestion() : ChannelJob(JobTraits{.ends_unseen = true}, tr("settings.pricing_meaning_change")) {}

 protected:
  void on_final(App& app, MeaningChangeAsked asked) override {
    SettingsScreen* screen = open_settings_record(app);
    if (!screen) return;
    screen->message.reset();
    if (asked.question) {
      screen->edit = edit::ConfirmChanges{render(*asked.question), std::move(asked.changes)};
      return;
    }
    ask_long_files_or_commit(app, *screen, std::move(asked.changes), asked.candidate);
  }
};

void ask_long_files_or_commit(App& app, SettingsScreen& screen, SettingChanges changes, const SearchConfig& candidate,
                              SettingSavePlan* plan) {
  if (helper::alters_long_files_rule(app.looks().config.search, candidate)) {
    // One question at a time: while the helper prices one change, another
    // waits for its answer to be given.
    screen.message = tr("long.pricing_change");
    screen.message_is_error = false;
    if (app.jobs().find<LongFilesQuestion>()) return;
    app.jobs().start(
        std::make_unique<LongFilesQuestion>(),
        [client = app.session().helper, search = candidate,
         changes = std::move(changes)](Sender<SettingChangePriced> sender) mutable {
          setting_change_pricing_job(std::move(sender), std::move(client), std::move(search), std::move(changes));
        },
        &screen.jobs());
    return;
  }
  commit_setting_changes(app, screen, changes, plan);
}

}  // namespace

void save_setting_changes(App& app, SettingsScreen& screen, SettingChanges changes) {
  if (changes.empty()) return;
  // config.toml is read under the edit lock, which stays held while the
  // change may still be written at once: the plan's text is then written
  // with no second read. A change that asks first lets the lock go, and its
  // commit writes the plan's text while the file still holds the text it
  // was made on, else makes it afresh.
  std::optional<HeldConfigText> held;
  std::string old_text;
  if (screen.config_path) {
    held.emplace(hold_config_text(*screen.config_path));
    if (held->text)
      old_text = std::move(held->text).value();
    else
      held.reset();
  }
  Result<SettingSavePlan> plan = plan_setting_save(std::move(old_text), changes);
  if (!plan) {
    say_error(screen, render(plan.error()));
    return follow_engine_setting(app, screen, changes);
  }
  const Config& candidate = plan->config;
  const SearchConfig& running = app.looks().config.search;

  if (candidate.search.meaning && !running.meaning && candidate.search.meaning_engine == "builtin" &&
      !builtin_model_files_complete()) {
    held.reset();
    // The set-up chooses and writes what it needs itself: the change goes.
    if (!request_search_setup(app)) say_error(screen, app.input().status_line.value_or(std::string()));
    return;
  }

  if (!same_model_key(config_meaning_key(running), config_meaning_key(candidate.search))) {
    held.reset();
    // Another embedding model reads the meaning of every file again: what
    // that costs is asked of the helper and timed on a job, and asked first.
    screen.message = tr("settings.pricing_meaning_change");
    screen.message_is_error = false;
    if (app.jobs().find<MeaningChangeQuestion>()) return;
    app.jobs().start(
        std::make_unique<MeaningChangeQuestion>(),
        [client = app.session().helper, running, candidate = candidate.search,
         changes = std::move(changes)](Sender<MeaningChangeAsked> sender) mutable {
          helper::Status status;
          if (client)
            if (auto reply = helper::with_helper_connection(*client, helper::Request{helper::Request::Status{}});
                reply && std::holds_alternative<helper::Status>(reply->value))
              status = std::get<helper::Status>(reply->value);
          std::optional<Message> question =
              meaning_change_text(running, candidate, status.meaning_done, status.meaning_passages);
          sender.send(MeaningChangeAsked{std::move(changes), std::move(candidate), std::move(question)});
        },
        &screen.jobs());
    return;
  }
  const SearchConfig search = candidate.search;
  if (held && !helper::alters_long_files_rule(running, search)) {
    if (std::optional<std::string> failed = apply_config_change(app, std::move(*held), std::move(*plan), changes))
      say_error(screen, std::move(*failed));
    else
      say_saved(screen);
    return follow_engine_setting(app, screen, changes);
  }
  held.reset();
  ask_long_files_or_commit(app, screen, std::move(changes), search, &*plan);
}

void commit_setting_changes(App& app, SettingsScreen& screen, const SettingChanges& changes, SettingSavePlan* plan) {
  if (!screen.config_path) return say_error(screen, tr("err.no_config_folder"));
  if (std::optional<std::string> failed = apply_config_change(app, *screen.config_path, changes, plan))
    say_error(screen, std::move(*failed));
  else
    say_saved(screen);
  follow_engine_setting(app, screen, changes);
}

}  // namespace quendral

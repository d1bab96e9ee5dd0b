#include "app/settings/setting_save.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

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
#include "core/helper/long_files_change_cost.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

void say_error(SettingsScreen& screen, std::string text) {
  screen.message = std::move(text);
  screen.message_is_error = true;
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

// The configuration `text` means: the strict read, or the lenient one when
// the text keeps problems it already had.
Config config_of_text(const std::string& text) {
  Result<Config> strict = deserialize_config(text);
  return strict ? std::move(strict).value() : parse_config_text(text);
}

// Whether the built-in embedding model's files are all there. This build
// carries no built-in embedding model yet, so meaning with it always needs
// the set-up first.
bool builtin_meaning_model_complete() { return false; }

}  // namespace

void save_setting_changes(App& app, SettingsScreen& screen, SettingChanges changes) {
  if (changes.empty()) return;
  // Only a prediction: the commit reads the file again under the lock.
  std::string old_text;
  if (screen.config_path)
    if (Result<std::string> read = read_config_text(*screen.config_path)) old_text = std::move(read).value();
  Result<std::string> new_text = apply_setting(old_text, changes);
  if (!new_text) return say_error(screen, render(new_text.error()));
  if (Status ok = validate_config_edit(old_text, *new_text, check_config_text); !ok)
    return say_error(screen, render(ok.error()));
  const Config candidate = config_of_text(*new_text);
  const SearchConfig& running = app.looks().config.search;

  if (candidate.search.meaning && !running.meaning && candidate.search.meaning_engine == "builtin" &&
      !builtin_meaning_model_complete()) {
    // The set-up chooses and writes what it needs itself: the change goes.
    if (!request_search_setup(app)) say_error(screen, app.input().status_line.value_or(std::string()));
    return;
  }

  if (helper::alters_long_files_rule(running, candidate.search)) {
    if (app.jobs().find<LongFilesQuestion>()) return;
    screen.message = tr("long.pricing_change");
    screen.message_is_error = false;
    app.jobs().start(
        std::make_unique<LongFilesQuestion>(),
        [client = app.session().helper, search = candidate.search,
         changes = std::move(changes)](Sender<SettingChangePriced> sender) mutable {
          setting_change_pricing_job(std::move(sender), std::move(client), std::move(search), std::move(changes));
        },
        &screen.jobs());
    return;
  }
  commit_setting_changes(app, screen, changes);
}

void commit_setting_changes(App& app, SettingsScreen& screen, const SettingChanges& changes) {
  if (!screen.config_path) return say_error(screen, tr("err.no_config_folder"));
  if (std::optional<std::string> failed = apply_config_change(app, *screen.config_path, changes))
    return say_error(screen, std::move(*failed));
  screen.message = tr("settings.saved", {{"path", screen.config_path->string()}});
  screen.message_is_error = false;
}

}  // namespace quendral

/*
 * Applies setting changes to the config file, with a stop for consent when they would alter the
 * long-files rule. check_setting_change tries the change on the file's text in memory and compares
 * the parsed result with the running configuration. An unaltered rule goes straight to
 * save_setting_change; an altered one goes to a pricing job, whose answer opens a confirmation
 * that calls the same function on yes. The changes travel along that whole path, so nothing has to
 * be remembered elsewhere. disk_images_command writes its single setting directly.
 */
#include "app/commands/setting_change_command.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/dialogs/confirmation.h"
#include "app/shell/config_change.h"
#include "app/shell/helper_jobs.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "core/archive/disk_image_hint.h"
#include "core/config/config_file_read.h"
#include "core/config/key_display.h"
#include "core/config/config_loader.h"
#include "core/config/named_settings.h"
#include "core/helper/long_files_change_cost.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace {

// The pricing; its answer opens the question.
class SettingChangePricing final : public ChannelJob<SettingChangePriced> {
 public:
  SettingChangePricing() : ChannelJob(JobTraits{}, tr("long.pricing_change")) {}

 protected:
  void on_final(App& app, SettingChangePriced priced) override {
    // The title names only the first changed setting and must be made before the changes are moved
    // into the callback. Without any changes it is empty, as begin() could not be read.
    const std::string title = priced.changes.empty() ? std::string() : render(setting_label(priced.changes.begin()->first));
    std::string text = render(priced.cost) + " Enter: " + tr("common.apply") + " · Esc: " + tr("common.cancel");
    modal::Confirmation question(title, std::move(text), [changes = std::move(priced.changes)](App& app) {
      save_setting_change(app, changes);
    });
    question.yes_verb = tr("common.apply");
    question.feature = "long_files";
    app.screens().modal.emplace(std::move(question));
  }
};

}  // namespace

void check_setting_change(App& app, SettingChanges changes) {
  if (changes.empty()) return;
  const std::optional<std::filesystem::path> path = config_file_path();
  if (!path) {
    app.input().status_line = tr("err.no_config_folder");
    return;
  }
  // The configuration with the change, as it would be read back.
  Result<std::string> text = read_config_text(*path);
  if (!text) {
    app.input().status_line = render(text.error());
    return;
  }
  // Only the text in memory changes here, so an error in the change is reported before the file is
  // touched.
  Result<std::string> changed = apply_setting(*text, changes);
  if (!changed) {
    app.input().status_line = render(changed.error());
    return;
  }
  Config candidate = parse_config_text(*changed);
  // The whole parsed result is compared, not the names of the changed settings, so writing a value
  // that leaves the rule as it was needs no question.
  if (!helper::alters_long_files_rule(app.looks().config.search, candidate.search)) {
    save_setting_change(app, changes);
    return;
  }
  // One pricing at a time: a request made while another is being priced is dropped, and its
  // changes are not saved.
  if (app.jobs().find<SettingChangePricing>()) return;
  // The worker gets its own client, search settings and changes, and so does not reach into the
  // App from its thread.
  app.jobs().start(std::make_unique<SettingChangePricing>(),
                   [client = app.session().helper, search = std::move(candidate.search),
                    changes = std::move(changes)](Sender<SettingChangePriced> sender) mutable {
                     setting_change_pricing_job(std::move(sender), std::move(client), std::move(search),
                                                std::move(changes));
                   });
}

// The folder is looked up again because this also runs from the confirmation, some time after the
// first check.
void save_setting_change(App& app, const SettingChanges& changes) {
  const std::optional<std::filesystem::path> path = config_file_path();
  if (!path) {
    app.input().status_line = tr("err.no_config_folder");
    return;
  }
  // A returned text is the reason for a failure; no value means the change went through.
  if (std::optional<std::string> failed = apply_config_change(app, *path, changes)) {
    app.input().status_line = *failed;
    return;
  }
  app.input().status_line = tr("settings.saved", {{"path", path->string()}});
}

void disk_images_command(App& app) {
  std::optional<std::filesystem::path> config = config_file_path();
  if (!config) {
    app.input().status_line = tr("err.no_config_folder");
    return;
  }
  // Sets the value to true whatever it was before, so repeating the command does not switch it off
  // again.
  if (std::optional<std::string> failed = apply_config_change(app, *config, {{"disk_images", ConfigValue::boolean(true)}})) {
    app.input().status_line = *failed;
    return;
  }
  // Read after the change has been applied, so the advice below rests on the configuration as it
  // stands then.
  const KeyTable& keys = app.looks().config.keys;
  // An action without a key gives an empty text.
  auto key = [&](Action a) { return display_key_of_action(keys, a).value_or(""); };
  app.input().status_line = render(disk_image_next_steps(app.looks().config.archive.disk_images, key(Action::Open),
                                                         key(Action::Settings), key(Action::ActionMenu)));
}

}  // namespace quendral

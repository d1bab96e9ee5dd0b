/*
 * Deletes downloaded model folders in two stages. delete_model picks the rows and, for a single
 * named model, first changes the settings that depend on it; a failure there ends the deletion
 * before a folder is touched. A job then runs remove_models on its own copies of the rows and
 * sends back one message. ModelDeletionJob shows that message on the Settings screen and drops the
 * cached model list, so that it is built anew.
 */
#include "app/settings/model_deletion.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/settings_helper_view.h"
#include "app/settings/settings_jobs.h"
#include "app/settings/settings_models.h"
#include "app/settings/settings_screen.h"
#include "app/shell/app.h"
#include "app/shell/config_change.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/session.h"
#include "core/helper/helper_requests.h"
#include "core/i18n/render.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "core/meaning/servers/server_look.h"
#include "core/models/gpus.h"
#include "core/models/model_deletion.h"

namespace quendral {
namespace {

// One text for the whole batch: either what was freed or a failure.
struct ModelsDeleted {
  std::string text;
  bool failed = false;
};
// The job sends a single message, so that one is the final one.
inline bool is_final_event(const ModelsDeleted&) { return true; }

class ModelDeletionJob final : public ChannelJob<ModelsDeleted> {
 public:
  ModelDeletionJob() : ChannelJob(JobTraits{.writes_files = true}, tr("models.title")) {}

 protected:
  void on_final(App& app, ModelsDeleted done) override {
    // The screen may have been closed while the folders were being removed; the result is then
    // dropped.
    SettingsScreen* screen = open_settings_record(app);
    if (!screen) return;
    screen->models.reset();  // walked again on the next frame
    screen->message = std::move(done.text);
    screen->message_is_error = done.failed;
    // A model deleted from the disk use leaves that list too.
    if (screen->area == SettingsArea::Privacy) start_disk_job(*screen, app);
  }
};

// Removes the rows' folders in turn; the Ask model is let go of first.
void remove_models(Sender<ModelsDeleted> sender, helper::SharedHelperClient client, std::vector<ModelRow> rows,
                   bool all_unused, std::string note) {
  ModelsDeleted out;
  std::uint64_t freed = 0;
  std::size_t removed = 0;
  for (const ModelRow& row : rows) {
    // Unloading is passed as a callback, so delete_model_folder decides when it is needed. Without
    // a helper client there is nothing to ask.
    const Status done = delete_model_folder(row, [&client] {
      if (client) helper::unload_chat_everywhere(*client);
    });
    if (!done) {
      out.text = row.path.string() + ": " + render(done.error());
      // A failure does not stop the batch: the remaining rows are still tried. A later failure
      // replaces the text of an earlier one, and once `failed` is set the success text below is
      // skipped.
      out.failed = true;
      continue;
    }
    // Counted after the folder is gone, so the total leaves out rows that failed.
    freed += row.size;
    ++removed;
  }
  if (!out.failed) {
    if (all_unused)
      out.text = tr("models.deleted_all",
                    {{"n", std::to_string(removed)}, {"size", format_size_with_units(freed)}});
    else if (!rows.empty())
      out.text = tr("models.deleted", {{"model", rows.front().display_name}, {"size", format_size_with_units(freed)}}) +
                 (note.empty() ? "" : " " + note);
  }
  sender.send(std::move(out));
}

}  // namespace

void delete_model(App& app, SettingsScreen& screen, std::string_view name) {
  // The running job is the guard: a second request is ignored until the first job has ended.
  if (app.jobs().find<ModelDeletionJob>()) return;  // one deletion at a time
  const SearchConfig& search = app.looks().config.search;
  const SettingsModels& models = settings_models(screen, search, loaded_models_of(kept_helper_status(app)));
  // Copies of the rows, since the job uses them while the screen's list can be thrown away and
  // rebuilt.
  std::vector<ModelRow> doomed;
  std::string note;
  if (name.empty()) {
    for (const ModelRow& row : models.rows)
      if (!row.in_use) doomed.push_back(row);
  } else {
    for (const ModelRow& row : models.rows)
      if (row.name == name) doomed.push_back(row);
    // The name may no longer be in the list; then nothing is changed and no message is shown.
    if (doomed.empty()) return;
    const ModelRow& row = doomed.front();
    const ModelEntry entry{row.name, row.display_name, row.path, row.size, row.in_use, row.role};
    // A setting that names the model moves to another or is turned off
    // first: no setting may name a model that is gone.
    const std::shared_ptr<const LookResult> look = kept_model_server_look();
    if (std::optional<DeletionPlan> plan = model_deletion_plan(search, entry, look.get(), machine_memory_gib())) {
      if (!screen.config_path) {
        screen.message = tr("err.no_config_folder");
        screen.message_is_error = true;
        return;
      }
      // The optional carries the error text, so an empty one means that the change was applied.
      if (std::optional<std::string> failed = apply_config_change(app, *screen.config_path, plan->changes)) {
        screen.message = std::move(*failed);
        screen.message_is_error = true;
        return;
      }
      // Added after the success text, so that the user also learns what became of the setting.
      note = render(plan->message);
    }
  }
  screen.message = tr("common.loading");
  screen.message_is_error = false;
  app.jobs().start(
      std::make_unique<ModelDeletionJob>(),
      [client = app.session().helper, doomed = std::move(doomed), all = name.empty(),
       note = std::move(note)](Sender<ModelsDeleted> sender) mutable {
        remove_models(std::move(sender), std::move(client), std::move(doomed), all, std::move(note));
      },
      &screen.jobs());
}

}  // namespace quendral

/*
 * Prices the ways long files in a folder can be searched, then lets the user pick one. The command
 * starts a pricing job for the folder under the cursor, and the job's final event becomes a menu.
 * Each menu row carries the complete pair of folder lists that its choice stands for, so choosing
 * needs no further calculation. The lists go to the configuration file first, then into the
 * running configuration, and the helper restart comes last.
 */
#include "app/commands/long_files_command.h"

#include <memory>
#include <string>
#include <utility>

#include "app/dialogs/menu.h"
#include "app/shell/helper_jobs.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/helper_restart.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/shell/action_label.h"
#include "core/config/config_edit.h"
#include "core/fs/file_kinds.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

namespace fs = std::filesystem;

// Inheriting is labelled with what it amounts to, everything or sample, as the folders above
// decide it.
std::string choice_label(LongFilesChoice choice, bool inherits_whole) {
  switch (choice) {
    case LongFilesChoice::Everything: return tr("long.everything_here");
    case LongFilesChoice::Sample: return tr("long.sample_here");
    case LongFilesChoice::LikeAbove: break;
  }
  return tr("long.inherit",
            {{"value", tr(inherits_whole ? "settings.long_files.everything" : "settings.long_files.sample")}});
}

// The choice made: the two [search] lists it gives are written into
// config.toml and taken into the running configuration; the helper
// restarts to read them.
void apply_long_files_choice(App& app, const fs::path& folder, const std::vector<std::string>& everything,
                             const std::vector<std::string>& sample) {
  // A failed write shows its error and returns, so the running configuration changes and the
  // helper restarts only after both lists are written.
  for (const auto& [key, list] : {std::pair{"long_files_everything", &everything},
                                  std::pair{"long_files_sample", &sample}}) {
    auto edited = edit_config_file({"search", key}, ConfigValue::texts(*list));
    if (!edited) {
      app.input().status_line = render(edited.error());
      return;
    }
  }
  SearchConfig& search = app.looks().config.search;
  search.long_files_everything = everything;
  search.long_files_sample = sample;
  app.input().status_line = tr("long.saved", {{"name", file_name_text(folder.native())}});
  restart_helper_in_background(app);
}

modal::Menu long_files_menu(const helper::LongFilesOffers& priced) {
  modal::Menu menu;
  menu.title = action_label(Action::LongFiles) + " " + file_name_text(priced.folder.native());
  menu.feature = "long_files";
  menu.hot_keys = true;
  for (const helper::LongFilesOffer& offer : priced.offers) {
    modal::MenuEntry row;
    // Taken before the row is added, so the first row gets key "1".
    row.key = std::to_string(menu.entries.size() + 1);
    row.label = choice_label(offer.choice, priced.inherits_whole);
    if (offer.current) row.label += " · " + tr("ptools.current");
    if (offer.cost) row.detail = render(*offer.cost);
    // The row holds copies of the folder and lists, because the priced answer is gone by the time
    // the user chooses.
    row.on_choose = [folder = priced.folder, lists = offer.lists](App& app) {
      apply_long_files_choice(app, folder, lists.everything, lists.sample);
    };
    menu.entries.push_back(std::move(row));
  }
  return menu;
}

// The pricing; its answer opens the menu.
class LongFilesPricing final : public ChannelJob<LongFilesPriced> {
 public:
  LongFilesPricing() : ChannelJob(JobTraits{}, tr("long.pricing")) {}

 protected:
  void on_final(App& app, LongFilesPriced priced) override {
    open_job_dialog(app.screens().modal, app.screens().pending, long_files_menu(priced.offers));
  }
};

}  // namespace

void long_files_command(App& app) {
  // Asking again while a pricing is running does nothing; the first one still opens its menu.
  if (app.jobs().find<LongFilesPricing>()) return;
  const PanelEntry* entry = app.panels().active_panel().current();
  if (!entry || !entry->is_dir || entry->is_parent_row()) {
    app.input().status_line = tr("long.on_folder");
    return;
  }
  // The job gets its own copies of the helper client, search settings and folder, so moving the
  // cursor meanwhile does not change what is priced.
  app.jobs().start(std::make_unique<LongFilesPricing>(),
                   [client = app.session().helper, search = app.looks().config.search,
                    folder = fs::path(entry->path())](Sender<LongFilesPriced> sender) mutable {
                     long_files_pricing_job(std::move(sender), std::move(client), std::move(search), std::move(folder));
                   });
}

}  // namespace quendral

/*
 * Clears disk entries in the background and shows where they lie. clear_disk_use packs the choice
 * into a closure that owns copies of what it needs, and DiskClearJob brings the single DiskCleared
 * result back to the screen. The question and the clearing both start from an entry id or
 * kClearAllMarker. The id is looked up in the screen's worded entries, and the entry at the same
 * index of the report is what gets cleared.
 */
#include "app/settings/disk_use_clearing.h"

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <utility>

#include "app/settings/model_deletion.h"
#include "app/settings/settings_jobs.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/open_item.h"
#include "app/shell/panels.h"
#include "app/shell/running_helper.h"
#include "app/shell/session.h"
#include "core/config/config.h"
#include "core/helper/helper_client.h"
#include "core/i18n/render.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "core/space/disk_clearing.h"
#include "core/space/disk_use.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// The outcome of one clearing, already worded for the screen's message line.
struct DiskCleared {
  std::string text;
  bool failed = false;
};
// A clearing sends one result and nothing before it, so each event is also the last.
bool is_final_event(const DiskCleared&) { return true; }

// Its end says what was freed and measures the list again; so does a
// clearing that stopped half-way, since something may have gone.
class DiskClearJob final : public ChannelJob<DiskCleared> {
 public:
  DiskClearJob() : ChannelJob(JobTraits{.writes_files = true}, tr("disk.title")) {}

 protected:
  void on_final(App& app, DiskCleared done) override {
    // The settings screen may have been closed meanwhile; the result is then dropped.
    SettingsScreen* screen = open_settings_record(app);
    if (!screen) return;
    screen->message = std::move(done.text);
    screen->message_is_error = done.failed;
    measure_again(app, *screen);
  }
  void lost(App& app) override {
    JobSlot::lost(app);
    if (SettingsScreen* screen = open_settings_record(app)) measure_again(app, *screen);
  }

 private:
  static void measure_again(App& app, SettingsScreen& screen) {
    screen.models.reset();  // a model cleared with the rest leaves the models list
    start_disk_job(screen, app);
  }
};

// The running helper's client, else one that reaches a running helper
// only: a clearing neither starts a helper nor waits for one.
helper::SharedHelperClient clearing_client(helper::SharedHelperClient client, const Config& config) {
  return client ? std::move(client) : running_helper_client(config.search);
}

DiskCleared cleared_everything(const std::vector<DiskEntry>& report, bool with_models, bool with_outside,
                               const Config& config, helper::HelperClient& client) {
  // One failure is enough to report the run as failed. The failures are then listed in place of
  // the freed size, even if other entries were cleared.
  const ClearedAll all = clear_rebuildable_entries(report, with_models, with_outside, config, client);
  if (all.failures.empty()) return {tr("disk.cleared_all", {{"size", format_size_with_units(all.freed)}}), false};
  std::string lines;
  for (const Message& failure : all.failures) lines += (lines.empty() ? "" : " \u00b7 ") + render(failure);
  return {std::move(lines), true};
}

DiskCleared cleared_one(const DiskEntry& entry, const Config& config, helper::HelperClient& client) {
  Result<std::uint64_t> freed = clear_one_disk_entry(entry, config, client);
  if (!freed) return {render(freed.error()), true};
  return {render(cleared_text(entry.label, *freed)), false};
}

// A link whose target is gone counts as missing, since stat follows it.
bool exists_following_links(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// The pointers lead into screen.disk_entries, so they must not be kept once that list is measured
// again.
std::vector<const DiskUseEntry*> disk_entries_to_clear(const SettingsScreen& screen, std::string_view name) {
  std::vector<const DiskUseEntry*> out;
  using P = DiskUseEntry::Place;
  for (const DiskUseEntry& entry : screen.disk_entries) {
    if (name != kClearAllMarker) {
      // A named entry is returned even when its size is zero; only Clear all leaves out empty
      // ones.
      if (entry.id == name) return {&entry};
      continue;
    }
    // Own entries need no tick but must be rebuildable. A model in use stays out even with the
    // models ticked, and outside places depend on their tick alone.
    const bool taken = (entry.place == P::own && entry.rebuildable) ||
                       (entry.place == P::model && !entry.in_use && screen.disk_also_models) ||
                       (entry.place == P::outside && screen.disk_also_outside);
    if (taken && entry.size != 0) out.push_back(&entry);
  }
  return out;
}

std::string disk_clear_question(const SettingsScreen& screen, std::string_view name) {
  std::string going;
  // Each entry is named by its first path, or by its name when it has none.
  for (const DiskUseEntry* entry : disk_entries_to_clear(screen, name))
    going += (going.empty() ? "" : ", ") + (entry->paths.empty() ? entry->name : entry->paths.front().string()) +
             " (" + format_size_with_units(entry->size) + ") \u00b7 " + entry->cost;
  return tr("disk.confirm") + " " + going + ". " + tr("disk.confirm_tui");
}

void clear_disk_use(App& app, SettingsScreen& screen, std::string_view name) {
  if (app.jobs().find<DiskClearJob>()) {  // one clearing at a time
    screen.message = tr("disk.clearing");
    return;
  }
  // Sharing the report keeps it alive for the background work even if the screen replaces its own.
  const std::shared_ptr<const std::vector<DiskEntry>> report = screen.disk_report;
  const Config& config = app.looks().config;
  std::function<DiskCleared(helper::HelperClient&)> work;
  if (report && name == kClearAllMarker) {
    // The ticks are captured as they stand now, so changing them during the run has no effect on
    // it.
    work = [report, models = screen.disk_also_models, outside = screen.disk_also_outside,
            config](helper::HelperClient& client) {
      return cleared_everything(*report, models, outside, config, client);
    };
  } else if (report) {
    // The worded entries stand entry for entry beside the report.
    for (std::size_t i = 0; i < screen.disk_entries.size() && i < report->size(); ++i) {
      if (screen.disk_entries[i].id != name) continue;
      const DiskEntry& entry = (*report)[i];
      // A model leaves through the models' own deletion, which moves a
      // setting that names it first; its end measures the list again.
      if (entry.kind == DiskEntryKind::model) {
        delete_model(app, screen, entry.key);
        return;
      }
      // The entry and the configuration are copied, because the work runs on after this call has
      // returned.
      work = [entry, config](helper::HelperClient& client) { return cleared_one(entry, config, client); };
      break;
    }
  }
  // Also reached when there is no report yet, in which case measuring produces one.
  if (!work) {  // nothing of that name now: the list as it is
    start_disk_job(screen, app);
    return;
  }
  screen.message = tr("disk.clearing");
  screen.message_is_error = false;
  app.jobs().start(
      std::make_unique<DiskClearJob>(),
      [work = std::move(work), client = app.session().helper, config](Sender<DiskCleared> sender) mutable {
        const helper::SharedHelperClient reach = clearing_client(std::move(client), config);
        sender.send(work(*reach));
      },
      &screen.jobs());
}

// The first path that exists is shown. If none does, the first path is still handed to the panel
// as an item.
bool show_disk_entry(App& app, const DiskUseEntry& entry) {
  if (entry.paths.empty()) return false;
  fs::path place = entry.paths.front();
  for (const fs::path& path : entry.paths)
    if (exists_following_links(path)) {
      place = path;
      break;
    }
  struct stat st {};
  if (::stat(place.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    change_panel_folder(app, app.panels().active, place);
  else
    show_item_in_panel(app, place);
  return true;
}

}  // namespace quendral

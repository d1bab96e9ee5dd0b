#include "app/shell/job_pump.h"

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "app/commands/attributes_start.h"
#include "app/jobs/panel_info_jobs.h"
#include "app/commands/job_results.h"
#include "app/shell/app.h"
#include "app/shell/panel_listing.h"
#include "app/term/terminal.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/version.h"

namespace quendral {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kUpkeepEvery{5};

// One try-receive of a one-shot slot; a final event empties the slot before
// it is applied, so that applying it may start the next job of the kind.
// Each of these sets `active` when something arrived.
template <class Event, class Info, class Apply>
void poll_slot(App& app, JobSlot<Event, Info>& slot, const Apply& apply, bool& active) {
  if (std::optional<Event> event = slot.poll()) {
    active = true;
    if (apply) apply(app, std::move(*event));
  }
}

// Every event that has arrived on a slot, in order.
template <class Event, class Info, class Apply>
void drain_slot(App& app, JobSlot<Event, Info>& slot, const Apply& apply, bool& active) {
  while (std::optional<Event> event = slot.poll()) {
    active = true;
    if (apply) apply(app, std::move(*event));
  }
}

template <class Event, class Apply>
void drain_channel(App& app, Receiver<Event>& receiver, const Apply& apply, bool& active) {
  Event event{};
  while (receiver.try_recv(event) == RecvStatus::Value) {
    active = true;
    apply(app, std::move(event));
  }
}

void apply_folder_size(App& app, FolderSizeEvent event) {
  for (Panel& panel : app.panels) {
    if (!same_place(panel.path, event.folder)) continue;
    panel.folder_sizes[event.path.string()] = event.size;
    if (panel.sort_key == SortKey::Size && !panel.pending_resort) panel.pending_resort = Clock::now();
  }
}

void apply_panel_info(App& app, PanelInfoEvent event) {
  for (Panel& panel : app.panels) {
    if (!same_place(panel.path, event.folder)) continue;
    switch (event.info.index()) {
      case 0: {
        const auto& state = std::get<0>(event.info);
        if (panel.vcs_status_line) {
          const auto& root = panel.vcs_status_line->root;
          bool old_root = panel.vcs && same_place(root, panel.vcs->root);
          bool new_root = state && same_place(root, state->root);
          if (old_root || new_root) panel.vcs_status_line.reset();
        }
        panel.vcs = state;
        app.hint_dirty = true;
        break;
      }
      case 1: panel.repo_info = std::get<1>(event.info); break;
      case 2: panel.zfs = std::get<2>(event.info); break;
      case 3: panel.package = std::get<3>(event.info); break;
      case 4: {
        const VcsStatusLine& line = std::get<4>(event.info);
        if (panel.vcs_status_line && same_place(panel.vcs_status_line->root, line.root))
          panel.vcs_status_line = line;
        break;
      }
    }
  }
}

void write_window_title() {
  std::string bytes = "\x1b]0;" + tr("title.window", {{"version", std::string(kProgramVersion)}}) + "\x07";
  (void)term::write_all(STDOUT_FILENO, bytes);
}


}  // namespace

JobResultHandlers default_job_result_handlers() {
  JobResultHandlers h;
  // A finished copy, move, bin or delete shows its result, records its undo
  // entry and frees the slot for the next one.
  h.file_op_slot = job_results;
  h.command_steps = [](App& app) {
    const bool attrs = pump_attrs_dialog(app);
    return release_closed_job_slots(app) || attrs;
  };
  h.find_results = [](App& app, FindResultBatch batch) {
    if (batch.generation > app.find_generation_seen) app.find_generation_seen = batch.generation;
  };
  return h;
}

bool pump_folder_watch(App& app) {
  FolderWatch& watch = app.folder_watch;
  const Panel& left = app.panels[0];
  const Panel& right = app.panels[1];
  // Repository markers may come and go, so a set with them is built on
  // every pass; two plain folders give the set they gave last time.
  const bool plain = !left.vcs && !right.vcs;
  const bool same_folders = plain && watch.built_for && watch.built_for->first == left.path.native() &&
                            watch.built_for->second == right.path.native();
  if (watch.watcher && !same_folders) {
    auto root = [](const Panel& p) -> std::optional<std::filesystem::path> {
      if (p.vcs) return p.vcs->root;
      return std::nullopt;
    };
    sync_watch_set(watch.watcher.get(), watch.watched,
                   panel_watch_set(left.path, right.path, root(left), root(right)));
    if (plain) watch.built_for.emplace(left.path.native(), right.path.native());
    else watch.built_for.reset();
  }

  FolderChangeEvent paths;
  while (app.folder_changes.try_recv(paths) == RecvStatus::Value) watch.changes.add(paths);

  std::optional<std::vector<std::filesystem::path>> due = watch.changes.take_due();
  if (!due || due->empty()) return false;
  const std::vector<std::filesystem::path>& changed = *due;
  bool relisted = false;
  for (unsigned side = 0; side < 2; ++side)
    if (listing_changed(changed, app.panels[side].path)) {
      load_panel_listing(app, side, std::nullopt);
      relisted = true;
    }
  // The panels' information jobs start again here (panels_showing_changed)
  // once those jobs exist.
  return relisted;
}

bool pump_job_results(App& app, std::uint8_t& last_helper_state, const JobResultHandlers& h,
                      const PumpClock& clock) {
  (void)last_helper_state;
  bool active = false;

  // The update check sends at most one event; the channel is left alone
  // once it is closed.
  {
    UpdateCheckEvent update;
    if (app.update_check_result.try_recv(update) == RecvStatus::Value) {
      active = true;
      if (h.update_check) h.update_check(app, std::move(update));
    }
  }
  drain_channel(app, app.folder_size_results, apply_folder_size, active);
  drain_channel(app, app.find_results, [&](App& a, FindResultBatch b) {
    if (h.find_results) h.find_results(a, std::move(b));
  }, active);
  poll_slot(app, app.ask_check_job, h.ask_check, active);
  drain_slot(app, app.ask_answer_job, h.ask_answer, active);
  poll_slot(app, app.properties_job, h.properties, active);
  if (drain_listing_results(app)) active = true;

  if (h.file_op_slot) {
    if (app.file_op_job.busy()) active = true;
    h.file_op_slot(app);
  } else {
    poll_slot(app, app.file_op_job, h.file_op, active);
  }
  poll_slot(app, app.searchable_job, h.searchable, active);
  poll_slot(app, app.searchable_plan, h.searchable_plan, active);
  poll_slot(app, app.export_job, h.export_job, active);
  poll_slot(app, app.export_plan, h.export_plan, active);
  poll_slot(app, app.media_job, h.media, active);
  poll_slot(app, app.media_plan, h.media_plan, active);
  poll_slot(app, app.ebook_job, h.ebook, active);
  poll_slot(app, app.ebook_plan, h.ebook_plan, active);
  poll_slot(app, app.transcription_plan, h.transcription_plan, active);
  poll_slot(app, app.checksum_job, h.checksum, active);
  poll_slot(app, app.virus_scan_job, h.virus_scan, active);
  poll_slot(app, app.virus_scan_plan, h.virus_scan_plan, active);

  if (h.command_steps && h.command_steps(app)) active = true;

  open_pending_dialog(app.modal, app.pending_dialogs);

  if (pump_folder_watch(app)) active = true;
  drain_channel(app, app.panel_info_results, apply_panel_info, active);
  pump_status_line_targets(app);

  const Clock::time_point now = clock.now();
  if (now < app.last_upkeep || now - app.last_upkeep < kUpkeepEvery) return active;
  app.last_upkeep = now;
  write_window_title();
  return active;
}

}  // namespace quendral

/*
 * Looks up version-control, ZFS and package facts on worker threads and sends them as events for
 * the folder they were made for. start_panel_info_jobs begins the work for the shown folders, and
 * the in-flight table, guarded by its lock, lets a running status job take on a repeated request.
 * The status line has its own path: pump_status_line_targets compares the cursor's target with
 * that of the pass before and starts a job once it has held still. The jobs never touch a panel;
 * they get copies of what they need.
 */
#include "app/shell/panel_info_jobs.h"

#include <sys/stat.h>

#include <set>
#include <string>
#include <utility>

#include "app/shell/worker_job.h"
#include "app/shell/app.h"
#include "app/shell/panel_job_results.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/panel_listing.h"
#include "core/places/place_registry.h"
#include "core/i18n/render.h"
#include "core/history/history_paths.h"
#include "core/history/package_files.h"
#include "core/history/zfs.h"
#include "core/history/zfs_properties.h"
#include "core/vcs/detect_vcs.h"
#include "core/vcs/git_place.h"
#include "core/history/panel_repo_info.h"
#include "core/vcs/status_line.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

bool exists_no_follow(const fs::path& path, bool folder_only) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return !folder_only || S_ISDIR(st.st_mode);
}

// The folder the status-line facts are about for this panel, or none.
std::optional<fs::path> status_line_target(const Panel& panel) {
  // On the parent row the target is the root of the panel's work tree, which may lie several
  // levels above the folder shown. On other rows it is the sub-folder itself, except in virtual
  // places and ZFS snapshots. An empty panel has no target.
  const PanelEntry* e = panel.current();
  if (!e) return std::nullopt;
  if (e->is_parent_row()) {
    if (!panel.vcs) return std::nullopt;
    return panel.vcs->root;
  }
  if (!e->is_dir || is_virtual_place(panel.path) || history::split_zfs_snapshot_path(panel.path))
    return std::nullopt;
  return fs::path(e->path());
}

// Starts `job` as a worker of the registry, which the program's end waits
// for: it reads catalogs and tables that the end takes down.
template <class Job, class... Args>
void start_info_job(App& app, Job job, Args... args) {
  // The arguments are copied into the closure, because the worker runs after the caller's
  // variables may be gone.
  start_worker(app.jobs(),
               std::make_unique<WorkerJob>(std::string(), JobTraits{.awaited_at_end = true}),
               [job, args...]() mutable { job(std::move(args)...); });
}

}  // namespace

std::shared_ptr<VcsJobsInFlight> vcs_jobs_in_flight() {
  // Built on first use and shared by pointer, so a job that holds it keeps the table and its mutex
  // alive.
  static const std::shared_ptr<VcsJobsInFlight> table = std::make_shared<VcsJobsInFlight>();
  return table;
}

void panel_vcs_info_job(Sender<PanelInfoEvent> sender, fs::path folder, std::shared_ptr<VcsJobsInFlight> in_flight,
                        bool last_commits) {
  for (;;) {
    std::shared_ptr<const vcs::WorkTreeStatus> status;
    // A repository's places are not work trees; their panels show no marks.
    const bool in_place = vcs::is_in_git_place(folder);
    if (!in_place)
      if (auto found = vcs::detect_vcs(folder).status(folder))
        status = std::make_shared<const vcs::WorkTreeStatus>(std::move(*found));
    // This has to be worked out before the send below, which moves `status` away and leaves it
    // null.
    const bool wanted = last_commits && (status || in_place);
    // The status goes out before the last commits are looked up, so the marks need not wait for
    // them. If the send fails, the lookup is skipped.
    if (sender.send(PanelInfoEvent{folder, std::move(status)}) && wanted) {
      std::shared_ptr<const RepoInfo> info;
      if (auto found = history::panel_repo_info(folder)) info = std::make_shared<const RepoInfo>(RepoInfo{*found});
      sender.send(PanelInfoEvent{folder, std::move(info)});
    }
    // Reading the flag and removing the folder happen under one lock, the same one the starter
    // takes. A new request therefore either sets the flag in time for another pass, or finds no
    // record and starts a new job; none is lost between the two.
    std::lock_guard lock(in_flight->lock);
    auto it = in_flight->again.find(folder);
    if (it != in_flight->again.end() && it->second) {
      it->second = false;
      continue;
    }
    if (it != in_flight->again.end()) in_flight->again.erase(it);
    return;
  }
}

void panel_zfs_package_job(Sender<PanelInfoEvent> sender, fs::path folder) {
  // The dataset that holds the folder (zfs is asked at most every ten
  // seconds per dataset); a package place names its package.
  if (std::optional<history::ZfsProperties> zfs = history::zfs_properties(folder))
    sender.send(PanelInfoEvent{folder, ZfsFacts{zfs->dataset, zfs->mount_folder, zfs->compress_ratio, zfs->used,
                                                 zfs->available, zfs->quota}});
  if (std::optional<fs::path> file = history::package_place_of(folder))
    sender.send(PanelInfoEvent{folder, std::optional<std::string>(history::pkg_which(*file))});
}

void status_line_facts_job(Sender<PanelInfoEvent> sender, Glyphs glyphs, fs::path target, fs::path panel_folder,
                           std::shared_ptr<const vcs::WorkTreeStatus> status) {
  VcsStatusLine line{target, std::nullopt};
  const bool passed_in = status != nullptr;
  std::optional<vcs::WorkTreeStatus> found;
  if (!passed_in && (exists_no_follow(target / ".git", false) || exists_no_follow(target / ".jj", true)))
    found = vcs::detect_vcs(target).status(target);
  // The panel's own status is used when given. Otherwise the target is examined only if it holds a
  // .git of any type or a .jj folder, which spares plain folders the detection.
  const vcs::WorkTreeStatus* facts_of = passed_in ? status.get() : (found ? &*found : nullptr);
  if (facts_of) {
    std::vector<vcs::TextPieces> lines = vcs::git_facts(vcs::repo_facts(*facts_of, glyphs));
    std::string text = vcs::joined_fact_lines(lines, passed_in ? 1 : 0, lines.size(),
                                              [](const Message& m) { return render(m); });
    if (!text.empty()) line.text = std::move(text);
  }
  // The answer is sent even without text, so the panel's record is still filled with the result
  // that there is nothing to show.
  sender.send(PanelInfoEvent{std::move(panel_folder), std::move(line)});
}

void start_panel_info_jobs(App& app, const std::vector<unsigned>& sides) {
  // The set merges equal paths: sides 0 and 1 both on /srv give one round of jobs.
  std::set<fs::path> folders;
  for (unsigned side : sides)
    if (side < 2 && !app.panels()[side].path.empty()) folders.insert(app.panels()[side].path);
  std::shared_ptr<VcsJobsInFlight> in_flight = vcs_jobs_in_flight();
  for (const fs::path& folder : folders) {
    bool start = false;
    {
      std::lock_guard lock(in_flight->lock);
      // A new record starts with false, meaning no further pass is wanted. An existing record
      // means the job is still running, so its flag is raised and no second job starts.
      auto [it, inserted] = in_flight->again.try_emplace(folder, false);
      if (!inserted) it->second = true;
      start = inserted;
    }
    if (start) start_info_job(app, panel_vcs_info_job, panel_info_sender(app), folder, in_flight, app.looks().config.git.last_commit);
    start_info_job(app, panel_zfs_package_job, panel_info_sender(app), folder);
  }
}

// A target first seen on pass 1 is only noted. On pass 2 it is settled, so a record is placed and
// a job started; from pass 3 on the record stops a repeat. Moving quickly through a list thus
// starts no job for folders merely passed over.
void pump_status_line_targets(App& app) {
  for (Panel& panel : app.panels().side) {
    std::optional<fs::path> target = status_line_target(panel);
    // The facts shown are those of the line the cursor is on: once it has
    // left that line (for a file, "..", another folder), they go at once, and
    // an answer still on its way for them finds no record to fill.
    if (panel.vcs_status_line && !(target && same_place(panel.vcs_status_line->root, *target)))
      panel.vcs_status_line.reset();
    const bool settled = target && panel.status_target_seen && same_place(*target, *panel.status_target_seen);
    panel.status_target_seen = target;
    if (!settled) continue;
    if (panel.vcs_status_line) continue;
    // The empty record is placed before the job starts. It marks the target as asked for, and an
    // answer is accepted only while a record with the same root is there.
    panel.vcs_status_line = VcsStatusLine{*target, std::nullopt};
    const PanelEntry* e = panel.current();
    std::shared_ptr<const vcs::WorkTreeStatus> status = e && e->is_parent_row() ? panel.vcs : nullptr;
    start_info_job(app, status_line_facts_job, panel_info_sender(app), app.looks().glyphs, *target, panel.path,
                  std::move(status));
  }
}

}  // namespace quendral

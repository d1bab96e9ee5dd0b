#pragma once
// The background work behind a panel's version-control marks, its
// repository's status line and facts, and the package a package place
// belongs to. Every job is a worker of the job registry (the program's end
// waits for it a while), sends what it found over the App's
// panel-information channel and reports no failure: what cannot be found is
// sent as nothing.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/shell/panel_info.h"
#include "core/base/channel.h"
#include "core/config/git_config.h"
#include "core/config/glyphs.h"

namespace quendral {

struct App;

// Folders whose status job runs, and whether it must run once more; shared
// by the starter and the running jobs.
struct VcsJobsInFlight {
  std::mutex lock;
  std::map<std::filesystem::path, bool> again;
};

// The table of the running program.
std::shared_ptr<VcsJobsInFlight> vcs_jobs_in_flight();

// Starts the information jobs for the folders of the panels on `sides`: a
// folder shown twice gets one set; a folder whose status job still runs
// only asks that job for one more pass.
void start_panel_info_jobs(App& app, const std::vector<unsigned>& sides);

// The status of `folder`, sent again for every pass asked for meanwhile;
// the folder leaves `in_flight` when the last pass is done. With
// `last_commits`, the last commit of each entry follows the status of a
// work tree or a repository's place.
void panel_vcs_info_job(Sender<PanelInfoEvent> sender, std::filesystem::path folder,
                        std::shared_ptr<VcsJobsInFlight> in_flight, bool last_commits);

// For a package place, the package that installed its file.
void panel_zfs_package_job(Sender<PanelInfoEvent> sender, std::filesystem::path folder);

// The facts of the repository at `target` joined into one line, sent for
// the panel's folder. `status` is the panel's own status when the target is
// its work tree (its branch label is on screen already and is left out).
void status_line_facts_job(Sender<PanelInfoEvent> sender, Glyphs glyphs, std::filesystem::path target,
                           std::filesystem::path panel_folder,
                           std::shared_ptr<const vcs::WorkTreeStatus> status);

// The run loop's part of the facts: for each panel, the folder the cursor
// points at (the panel's own work tree on "..", a sub-folder of a plain
// folder); a target seen on two passes in a row that was not asked for yet
// starts a facts job. Only the current target's facts are kept: a cursor
// that leaves it drops them, and an answer for them that comes later.
void pump_status_line_targets(App& app);

}  // namespace quendral

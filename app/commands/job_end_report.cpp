/*
 * Closes a job that changed files: report_job_end keeps its words when the program quits, clears
 * the marks, relists both panels, offers the change to the compare hook, and only then shows the
 * outcome. Problems go to a dialog and win over the message, which otherwise reaches the status
 * line here or is left to the hook. cursor_vcs_folder separately picks the folder under a panel's
 * cursor.
 */
#include "app/commands/job_end_report.h"

#include "app/commands/details_dialog.h"
#include "app/shell/panel_info_jobs.h"
#include "app/shell/app.h"
#include "core/places/place_refusals.h"
#include "app/shell/input_line.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"

namespace quendral {

Hook<bool(App&, std::optional<std::string>, const std::vector<std::filesystem::path>&)> compare_again_hook(
    "commands.compare_again");

void report_job_end(App& app, std::string message, std::string title, std::vector<std::string> problems,
                    std::string lead, const std::vector<std::filesystem::path>& touched, DetailsWords words) {
  // A job the quit waited for: the program ends right after, so its words
  // are kept for the terminal.
  if (app.session().quit_requested) {
    std::vector<std::string>& said = app.session().said_while_quitting;
    if (problems.empty()) {
      if (!message.empty()) said.push_back(message);
    } else {
      // Copied, not moved: the dialog below still needs the title and the problems.
      said.push_back(title);
      said.insert(said.end(), problems.begin(), problems.end());
    }
  }
  for (Panel& p : app.panels()) {
    p.marks.clear();
    p.marked_size = 0;
  }
  relist_both_panels(app);
  // What the job changed may be anywhere in the folders compared.
  bool compared = false;
  if (auto again = compare_again_hook.get()) {
    std::optional<std::string> done;
    // With problems the hook gets no text, since the dialog tells the outcome.
    if (problems.empty() && !message.empty()) done = message;
    compared = again(app, std::move(done), touched);
  }
  if (!problems.empty()) {
    std::string text;
    for (std::size_t i = 0; i < problems.size(); ++i) {
      if (i) text += '\n';
      text += problems[i];
    }
    open_job_dialog(app.screens().modal, app.screens().pending, show_details_dialog(std::move(title), text, words, lead));
    return;
  }
  // A compare that was started has been handed the message already; setting it here would
  // overwrite the compare's own text.
  if (!compared) app.input().status_line = std::move(message);
}

void relist_both_panels(App& app) {
  relist_panels(app, {0, 1});
  start_panel_info_jobs(app, {0, 1});
}

std::optional<std::filesystem::path> cursor_vcs_folder(const Panel& panel) {
  const PanelEntry* e = panel.current();
  if (!e) return std::nullopt;
  if (e->is_parent_row()) {
    // The ".." row leads to the folder above, read-only places included.
    std::filesystem::path up = e->path();
    if (up.empty()) return std::nullopt;
    return up;
  }
  if (!e->is_dir) return std::nullopt;
  // Asked of the panel's folder, not of the entry; the ".." row has returned before this test.
  if (place_refusal_key(panel.path)) return std::nullopt;
  return std::filesystem::path(e->path());
}

}  // namespace quendral

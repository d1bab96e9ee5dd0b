#include "app/commands/branch_commands.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/commands/details_dialog.h"
#include "app/commands/panel_moves.h"
#include "app/commands/work_tree_root.h"
#include "app/dialogs/confirmation.h"
#include "app/dialogs/prompt.h"
#include "app/shell/branch_change_job.h"
#include "app/shell/jobs.h"
#include "app/shell/panel_info_jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/base/utf8.h"
#include "core/config/key_display.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"
#include "core/text/white_space.h"
#include "core/vcs/git_branches.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// The listed entry under the cursor of a branch list, or none (on "..").
const PanelEntry* branch_under_cursor(const Panel& panel) {
  const PanelEntry* e = panel.current();
  return e && !e->is_parent_row() ? e : nullptr;
}

// Both panels are listed again after a change, since the work tree may have
// changed under them. A list of branches is what the user waits to see the
// change in: it is listed at once at the program's own priority (it is a
// place listed by a program, so the loop does not wait for it), not behind
// the loop as a relisting after a change on disk is. Mercurial takes most
// of a second of the processor to list its bookmarks and branches, which a
// busy machine stretched to many at the relisting's lower priority.
void list_panels_after_branch_change(App& app) {
  std::vector<unsigned> others;
  for (unsigned side = 0; side < 2; ++side) {
    if (vcs::is_branch_list(app.panels()[side].path))
      load_panel_listing(app, side, std::nullopt);
    else
      others.push_back(side);
  }
  relist_panels(app, others);
  start_panel_info_jobs(app, others);
}

// What git said, or why it could not, once the change is done.
class BranchChangeJob final : public ChannelJob<BranchChange> {
 public:
  explicit BranchChangeJob(std::string failure_title)
      : ChannelJob(JobTraits{}, tr("action.switch_branch")), failure_title_(std::move(failure_title)) {}

 protected:
  void on_final(App& app, BranchChange change) override {
    list_panels_after_branch_change(app);
    if (change.error) {
      open_job_dialog(app.screens().modal, app.screens().pending, show_details_dialog(failure_title_, render(*change.error)));
      return;
    }
    if (change.said) app.input().status_line = render(*change.said);
  }

 private:
  std::string failure_title_;
};

}  // namespace

void switch_branch_command(App& app) {
  const Panel& panel = app.panels().active_panel();
  const PanelEntry* e = branch_under_cursor(panel);
  if (!vcs::is_branch_list(panel.path) || !e) {
    const std::string key = display_key_of_action(app.looks().config.keys, Action::Branches).value_or("");
    app.input().status_line = tr("branches.switch_where", {{"key", key}});
    return;
  }
  const std::string entry = e->name.str();
  const std::string repo = to_valid_utf8(panel.path.parent_path().filename().native());
  modal::Confirmation question{
      tr("action.switch_branch"),
      tr("branches.switch_text", {{"repo", repo}, {"branch", vcs::branch_name_from_label(entry)}}),
      [folder = panel.path, entry](App& app) { start_branch_switch(app, folder, entry); }};
  question.yes_verb = tr("verb.switch");
  question.feature = "git_branches";
  app.screens().modal.emplace(std::move(question));
}

void new_branch_command(App& app) {
  const Panel& panel = app.panels().active_panel();
  std::optional<std::string> from;
  if (vcs::is_branch_list(panel.path)) {
    if (const PanelEntry* e = branch_under_cursor(panel)) from = e->name.str();
  } else if (!work_tree_root(panel) || in_history_place(panel.path)) {
    app.input().status_line = tr("branches.no_repo");
    return;
  }
  std::string label = from ? tr("branches.new_from", {{"branch", vcs::branch_name_from_label(*from)}})
                           : tr("branches.new_here");
  modal::Prompt prompt{tr("action.new_branch"), std::move(label), "",
                       [folder = panel.path, from = std::move(from)](App& app, const std::string& text) {
                         answer_new_branch(app, folder, from, text);
                       }};
  prompt.verb = tr("verb.create");
  prompt.feature = "git_branches";
  open_modal_prompt(app, std::move(prompt));
}

void start_branch_switch(App& app, fs::path folder, std::string entry) {
  std::string title = tr("error.switch", {{"branch", vcs::branch_name_from_label(entry)}});
  app.jobs().start(std::make_unique<BranchChangeJob>(std::move(title)),
                   [folder = std::move(folder), entry = std::move(entry)](Sender<BranchChange> sender) mutable {
                     branch_switch_job(std::move(sender), std::move(folder), std::move(entry));
                   });
}

void answer_new_branch(App& app, fs::path folder, std::optional<std::string> from, const std::string& text) {
  const std::string name(trim_white_space(text));
  if (name.empty()) return;
  std::string title = tr("error.new_branch", {{"name", name}});
  app.jobs().start(std::make_unique<BranchChangeJob>(std::move(title)),
                   [folder = std::move(folder), from = std::move(from), text](Sender<BranchChange> sender) mutable {
                     new_branch_job(std::move(sender), std::move(folder), text, std::move(from));
                   });
}

}  // namespace quendral

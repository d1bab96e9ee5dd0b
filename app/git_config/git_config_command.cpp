/*
 * Reads git's configuration on a job and opens the result as a screen. git_config_command picks
 * the starting folder and starts a GitConfigJob; the reader sends one GitConfigRead, and on_final
 * turns it into either the configuration view or an error dialog. The view receives its title and
 * key lines as finished text.
 */
#include "app/git_config/git_config_command.h"

#include <memory>
#include <utility>

#include "app/commands/details_dialog.h"
#include "app/git_config/git_config_screen.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/panel.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/config/key_chord.h"
#include "core/config/key_display.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// One of the two is set: the reader fills view on success and error on failure, so on_final may
// dereference view once error is empty.
struct GitConfigRead {
  std::optional<history::GitConfigViewState> view;
  std::optional<Error> error;
};
bool is_final_event(const GitConfigRead&) { return true; }

// The label of the action's first plain Ctrl key, else terminal_key_of_action.
std::string view_key(const App& app, Action action) {
  const KeyTable& keys = app.looks().config.keys;
  // Bindings that do not parse, lack Ctrl, or also carry Alt or Shift are passed over: with F4 and
  // Ctrl+E bound, the label is that of Ctrl+E.
  if (auto bound = keys.find(action); bound != keys.end())
    for (const std::string& k : bound->second)
      if (Result<KeyChord> chord = parse_key_chord(k); chord && chord->ctrl && !chord->alt && !chord->shift)
        return key_label(k);
  return terminal_key_of_action(keys, action).value_or("");
}

class GitConfigJob final : public ChannelJob<GitConfigRead> {
 public:
  GitConfigJob() : ChannelJob(JobTraits{}, tr("action.git_config")) {}

 protected:
  void on_final(App& app, GitConfigRead read) override {
    if (read.error) {
      open_job_dialog(app.screens().modal, app.screens().pending,
                      show_details_dialog(tr("action.git_config"), render(*read.error)));
      return;
    }
    history::GitConfigViewState& view = *read.view;
    // The title reads view.repo, so it has to be built before the view is moved into the screen
    // below.
    std::string title = view.repo.empty() ? tr("gitconfig.title_outside") : tr("gitconfig.title", {{"repo", view.repo}});
    std::string keys = tr("gitconfig.keys", {{"edit", view_key(app, Action::Edit)},
                                             {"copy", view_key(app, Action::ClipCopy)},
                                             {"tool", view_key(app, Action::GitTool)}});
    std::string change = tr("gitconfig.change", {{"key", view_key(app, Action::GitTool)}});
    open_job_dialog(app.screens().modal, app.screens().pending,
                    modal::GitConfigView(std::move(view), std::move(title), std::move(keys), std::move(change)));
  }
};

}  // namespace

void git_config_command(App& app) {
  fs::path start = app.panels().active_panel().path;
  // For a place in a repository's history, the repository itself is the starting folder, not the
  // panel's path.
  if (std::optional<HistoryLocation> at = history_location_of(start)) start = at->repository;
  // The reader owns its copy of the folder and uses nothing of App, so the panel may move on
  // meanwhile.
  app.jobs().start(std::make_unique<GitConfigJob>(), [start = std::move(start)](Sender<GitConfigRead> sender) {
    GitConfigRead read;
    Result<history::GitConfigViewState> view = history::build_git_config_view(start);
    if (view) {
      read.view = std::move(*view);
    } else {
      read.error = std::move(view).error();
    }
    sender.send(std::move(read));
  });
}

}  // namespace quendral

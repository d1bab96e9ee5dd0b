/*
 * Turns keys into steps on the git configuration view and draws it. The key method looks up the
 * action bound to the chord, lets open_git_config_entry decide from the view's state, and carries
 * out the outcome that comes back. Drawing hands the same state and the prepared texts to
 * draw_git_config_view.
 */
#include "app/git_config/git_config_screen.h"

#include "app/commands/clipboard.h"
#include "app/commands/dispatch.h"
#include "app/git_config/git_config_pane.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/view_edit.h"
#include "core/config/key_chord.h"
#include "core/i18n/tr.h"

namespace quendral::modal {

KeyAnswer GitConfigView::key(App& app, const KeyChord& key) {
  std::optional<Action> action;
  if (auto bound = app.looks().key_map.find(key); bound != app.looks().key_map.end()) action = bound->second;
  // The chord goes along with the action, which stays empty for an unbound key, so the decision
  // can rest on either.
  history::GitConfigOutcome outcome = history::open_git_config_entry(state, key, action);
  using O = history::GitConfigOutcome::Kind;
  switch (outcome.kind) {
    case O::Nothing: return KeyAnswer::Stay;
    case O::Close: return KeyAnswer::Leave;
    case O::Copy:
      copy_to_clipboard(outcome.text);
      app.input().status_line = tr("gitconfig.copied", {{"line", outcome.text}});
      return KeyAnswer::Stay;
    // Editing and the git tool are started first and the view is left afterwards; copying and
    // messages keep it open.
    case O::EditFile: edit_file_command(app, Action::Edit, outcome.file); return KeyAnswer::Leave;
    case O::GitTool: run_action(app, Action::GitTool); return KeyAnswer::Leave;
    case O::Message: {
      // An empty text means there is no origin to name, and the command line is given instead.
      const std::string origin = outcome.text.empty() ? tr("gitconfig.command_line") : outcome.text;
      app.input().status_line = tr("gitconfig.no_file", {{"origin", origin}});
      return KeyAnswer::Stay;
    }
  }
  return KeyAnswer::Stay;
}

std::optional<term::Position> GitConfigView::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  draw_git_config_view(buffer, app.looks().theme, area, state, title, keys_line, change_line);
  return std::nullopt;
}

}  // namespace quendral::modal

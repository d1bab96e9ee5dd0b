#pragma once
// The git configuration view: every line of git's configuration for the
// panel's folder, by section, with its scope and origin, secrets hidden
// until the user shows them. Its keys show or hide a value, copy a line,
// open the file that sets a value, or hand over to the user's git tool.

#include <optional>
#include <string>

#include "app/shell/modal.h"
#include "core/history/git_config_view.h"

namespace quendral::modal {

struct GitConfigView : ModalScreen {
  GitConfigView() = default;
  GitConfigView(history::GitConfigViewState state, std::string title, std::string keys_line, std::string change_line)
      : state(std::move(state)),
        title(std::move(title)),
        keys_line(std::move(keys_line)),
        change_line(std::move(change_line)) {}

  history::GitConfigViewState state;
  std::string title;
  std::string keys_line;
  std::string change_line;

  KeyAnswer key(App& app, const KeyChord& key) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("git_config"); }
};

}  // namespace quendral::modal

#pragma once
// The one-line text prompt: a title, a label, the field and what Enter does
// with the text. The field is edited only at its end; Enter hands the text
// to the answer the opener gave, the close key drops it. The opener also
// says how the prompt shows: the verb of its key hints, whether the field is
// a password, whether the input's warning line shows, what help opens and
// what Tab does.

#include <functional>
#include <optional>
#include <string>

#include "app/shell/modal.h"

namespace quendral {

namespace modal {

struct Prompt : ModalScreen {
  // What Enter does with the field's text; the prompt has left the slot by
  // then, so a prompt the answer opens is what shows.
  using Answer = std::function<void(App& app, const std::string& text)>;
  // What Tab (`back`: Shift+Tab) does to the field.
  using TabTurn = std::function<void(App& app, std::string& field, bool back)>;

  Prompt() = default;
  Prompt(std::string title, std::string label, std::string field, Answer on_enter)
      : title(std::move(title)), label(std::move(label)), field(std::move(field)), on_enter(std::move(on_enter)) {}

  std::string title;
  std::string label;
  std::string field;
  Answer on_enter;
  TabTurn on_tab;              // none: Tab does nothing
  std::string verb;            // of the key hints, in the UI language; empty: "Apply"
  bool masked = false;         // a password: one star a character
  bool shows_warning = false;  // the input's prompt warning shows under the label
  std::string feature;         // what help opens; empty: the whole list

  KeyAnswer key(App& app, const KeyChord& key) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return feature; }
};

}  // namespace modal

// The password prompt of something locked (an archive, a member, an
// operation on them): the "locked" title, `label`, a masked field, the
// verb "Unlock" and the help on archive passwords.
modal::Prompt unlock_prompt(std::string label, modal::Prompt::Answer on_enter);

// Clears the status line and the prompt's warning, drops whatever dialog
// stood in the slot and opens the prompt there.
void open_modal_prompt(App& app, modal::Prompt prompt);

}  // namespace quendral

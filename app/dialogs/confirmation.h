#pragma once
// The yes-or-no question: a title, the text, and what a yes does (and, when
// the opener says so, a no). Enter or "y" answers yes, "n" and the close key
// no; other keys leave it open. A question that shows only Enter and the
// close key as its answers takes only those two. A question is centred; the questions before
// a job that makes files show their longer plan to the left.

#include <functional>
#include <optional>
#include <string>

#include "app/shell/modal.h"

namespace quendral::modal {

struct Confirmation : ModalScreen {
  // What an answer does; the question has left the slot by then.
  using Answer = std::function<void(App& app)>;

  Confirmation(std::string title, std::string text, Answer on_yes)
      : title(std::move(title)), text(std::move(text)), on_yes(std::move(on_yes)) {}

  std::string title;
  std::string text;
  Answer on_yes;
  Answer on_no;             // none: a no only closes the question
  std::string yes_verb;     // of the key hints, in the UI language; empty: "Apply"
  bool shows_plan = false;  // the text is a plan, shown wider and to the left
  bool letter_answers = true;  // "y" and "n" answer too; false: only Enter and the close key
  std::string feature;      // what help opens; empty: the whole list

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return feature; }
};

}  // namespace quendral::modal

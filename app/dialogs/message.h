#pragma once
// The message dialog: a title and a text, shown as they are; any key
// closes it, Enter after doing what the opener gave it to do, if anything
// (the list of mistakes in config.toml opens the file at the first). A text
// taller than the dialog can be scrolls with Up, Down, Page Up and Page
// Down, and the bottom border says which lines are shown of how many.

#include <functional>
#include <optional>
#include <string>

#include "app/shell/modal.h"

namespace quendral {

namespace modal {

struct Message : ModalScreen {
  Message() = default;
  Message(std::string title, std::string text) : title(std::move(title)), text(std::move(text)) {}

  std::string title;
  std::string text;
  std::optional<std::string> hints;  // the key-hint row; none: "Enter Close"
  std::string feature;  // what help opens; empty: the whole list
  std::function<void(App& app)> on_enter;  // what Enter does as it closes the message
  // The first row of the text shown, and how many rows the last drawing had
  // to leave out (0: the whole text fits). Drawing keeps the scroll within
  // the text; the scrolling keys work only while rows are left out.
  mutable std::size_t scroll = 0;
  mutable std::size_t rows_left_out = 0;

  KeyAnswer key(App& app, const KeyChord& key) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return feature; }
};

}  // namespace modal

// A message dialog.
Modal message_dialog(std::string title, std::string text);

}  // namespace quendral

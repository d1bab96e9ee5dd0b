#pragma once
// The message dialog: a title and a text, shown as they are; any key
// closes it. The list of mistakes in config.toml is one too.

#include <cstdint>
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

  KeyAnswer key(App& app, const KeyChord& key) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return feature; }
};

// The mistakes found in config.toml: Enter opens the file at the line of
// the first one in the user's editor; any key closes the dialog.
struct ConfigProblems : Message {
  std::uint64_t line = 1;

  KeyAnswer key(App& app, const KeyChord& key) override;
};

}  // namespace modal

// A message dialog.
Modal message_dialog(std::string title, std::string text);

// The mistakes found in config.toml, one a line, with the line of the first.
Modal config_problems_dialog(std::string text, std::uint64_t line);

}  // namespace quendral

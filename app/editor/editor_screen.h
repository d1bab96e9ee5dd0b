#pragma once
// The built-in editor as a screen in the Modal slot: its keys and state
// (editor.h), its drawing (app/editor/editor_pane.h). It may carry the dialog
// it was opened from, which comes back when it closes; closing relists the
// panels, which may show the saved file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/editor/editor.h"
#include "app/shell/modal.h"

namespace quendral {

namespace modal {

struct EditorScreen : ModalScreen {
  mutable Editor editor;        // drawing settles its scrolling
  std::unique_ptr<Modal> back;  // the dialog to return to
  bool take_back(std::unique_ptr<Modal>& dialog) override {
    back = std::move(dialog);
    return true;
  }

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("editor"); }
  bool covers_frame() const override { return true; }
  bool paste(App& app, std::string_view text) override;
  void wheel(std::ptrdiff_t lines) override { wheel_editor(editor, lines); }
};

}  // namespace modal

// Opens the built-in editor on `path` in the slot, at `line` (1-based) when
// given. On an error the status line shows the path and the error; the
// answer is false.
bool open_editor_screen(App& app, const std::filesystem::path& path, std::optional<std::uint64_t> line = std::nullopt);

}  // namespace quendral

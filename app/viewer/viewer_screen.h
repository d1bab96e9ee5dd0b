#pragma once
// The built-in viewer as a screen in the Modal slot: its keys
// (app/viewer/viewer_keys.h), its drawing (app/viewer/viewer_pane.h), its
// loader as a job it owns, a look every second at whether its file was cut
// short, and the search that takes one step of at most 40 ms on every pass
// of the run loop. It may carry the dialog it was
// opened from, which comes back when it closes.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/shell/modal.h"
#include "app/viewer/viewer.h"

namespace quendral {

namespace modal {

struct ViewerScreen : ModalScreen {
  mutable Viewer viewer;        // drawing settles its rows and caches
  std::unique_ptr<Modal> back;  // the dialog to return to
  bool take_back(std::unique_ptr<Modal>& dialog) override {
    back = std::move(dialog);
    return true;
  }

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("view_and_edit"); }
  bool covers_frame() const override { return true; }
  void wheel(std::ptrdiff_t lines) override;
};

}  // namespace modal

// Opens the built-in viewer on `path` in the slot, with the dialog to
// return to. On an error the status line shows the path and the error, the
// dialog to return to comes back, and the answer is false.
bool open_viewer_screen(App& app, const std::filesystem::path& path, std::unique_ptr<Modal> back = nullptr);
// The same from a look taken already (F3 takes it on a job).
bool open_viewer_screen(App& app, ViewerLook look, std::unique_ptr<Modal> back);

// Shows the file at `text_path`, made from `source_path`, under the source
// file's name with `label` in place of the syntax, and "h" showing the
// source file itself; with a `viewer` setting the command line is filled
// with that program and the text path instead.
void view_with_original_hint(App& app, const std::filesystem::path& text_path,
                             const std::filesystem::path& source_path, std::string label);

// The key texts the viewer's key line names for `edit` and `view`.
std::string viewer_edit_key(const App& app);
std::string viewer_view_key(const App& app);

}  // namespace quendral

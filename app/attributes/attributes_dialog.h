#pragma once
// The permissions-and-dates dialog: its state while it stands in the Modal
// slot, and how it is drawn. The drawing shows the fields, the plan of
// every change, and the running job; it writes back only the scroll.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/attributes/attributes_events.h"
#include "app/shell/modal.h"
#include "app/term/buffer.h"
#include "app/term/rect.h"
#include "core/base/stop.h"
#include "core/config/theme.h"

namespace quendral {

// A plan or apply run of the dialog; its channel stands in the job
// registry, owned by the dialog.
struct AttrsRunning {
  StopFlag stop;
  AttrsCounter counter;
  bool writing = false;
};

struct AttrsDialog {
  std::string title;
  std::vector<std::filesystem::path> items;
  std::filesystem::path folder;
  std::string mode;
  std::string date;
  bool access_too = false;
  bool recursive = false;
  unsigned focus = 0;  // 0 permissions, 1 date, 2 access-time box, 3 recursive box
  std::size_t scroll = 0;
  std::optional<AttrsPlan> plan;
  std::optional<AttrsRunning> job;
  std::optional<std::string> message;
};

// Draws the dialog over the whole of `screen` less a column at each side.
void draw_attrs_dialog(term::Buffer& buffer, term::Rect screen, const Theme& theme, AttrsDialog& dialog);

namespace modal {

// The dialog as it stands in front of the panels. The close key stops a
// running run instead of closing.
struct Attrs : ModalScreen {
  explicit Attrs(AttrsDialog state) : dialog(std::move(state)) {}
  // Drawing writes back the scroll, kept within the plan.
  mutable AttrsDialog dialog;

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("permissions_and_dates"); }
};

}  // namespace modal

}  // namespace quendral
